#!/usr/bin/env bash
# Installs the Debian packages Torvale needs when any is missing.
set -euo pipefail
pkgs=(g++ cmake make liblapack-dev libblas-dev libboost-dev libncurses-dev
      libgtest-dev googletest libbenchmark-dev tmux)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
