#!/usr/bin/env bash
# Installs the page check's Node packages (playwright-core, from the lock file)
# when they are missing or differ from the lock. Chromium itself is Debian's,
# installed by scripts/deps.sh; no browser is downloaded.
set -euo pipefail
cd "$(dirname "$0")"
if ! cmp -s package-lock.json node_modules/.torvale-lock 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.torvale-lock
fi
