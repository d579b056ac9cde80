#!/usr/bin/env bash
# Builds torvale and runs it on an example folder (default: the tensor-basis
# collocation example) in a scratch copy, then shows the run log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target torvale
example=${1:-examples/tensor-collocation}
scratch=$(mktemp -d)
cp -r "$example"/. "$scratch"/
echo "running torvale in $scratch (a copy of $example)"
status=0
(cd "$scratch" && "$OLDPWD/build/release/torvale" --batch) || status=$?
echo "== LogFile.txt"
cat "$scratch/LogFile.txt" | tr -d '\r'
echo "== exit status $status"
exit "$status"
