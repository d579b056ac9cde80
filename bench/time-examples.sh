#!/usr/bin/env bash
# Times every example end to end with hyperfine (several runs, median), each in
# a scratch copy of its folder, and prints the solver's iterations and the
# number of residual evaluations (torvale --stats).
# Usage: bench/time-examples.sh [runs]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
command -v hyperfine >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine >/dev/null; }
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target torvale >/dev/null
exe=$PWD/build/release/torvale
printf '%-20s %10s %10s %12s %s\n' example median_s iterations residuals termination
for ex in examples/*/; do
  name=$(basename "$ex")
  scratch=$(mktemp -d)
  cp -r "$ex". "$scratch"/
  hyperfine --runs "$runs" --warmup 1 --export-json "$scratch/h.json" \
    "cd '$scratch' && '$exe' --batch --seed 20261222 >/dev/null" >/dev/null 2>&1 || true
  median=$(python3 -c "import json,sys; print('%.3f' % json.load(open('$scratch/h.json'))['results'][0]['median'])")
  stats=$(cd "$scratch" && "$exe" --batch --seed 20261222 --stats 2>&1 >/dev/null | grep 'stats:')
  iters=$(sed -n 's/.*iterations \([0-9]*\).*/\1/p' <<<"$stats")
  resid=$(sed -n 's/.*residual evaluations \([0-9]*\).*/\1/p' <<<"$stats")
  term=$(tr -d '\r' < "$scratch/LogFile.txt" | grep -m1 -E 'Termination|decrease|step size|evaluate|Maximum' | sed 's/ *$//')
  printf '%-20s %10s %10s %12s %s\n' "$name" "$median" "$iters" "$resid" "$term"
  rm -rf "$scratch"
done
