#!/usr/bin/env bash
# How busy a local sweep keeps the cores: the wall time of a 32-point sweep of
# the default example (sigma 8 x eta 4, GNU parallel on all cores) against 32
# times the run time of one point (on the threads the sweep gives it) divided
# by the cores used; the machine's load average beside it.
#   bash bench/time-sweep.sh [BUILD]   (default build/release, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
cmake --build "$build" -j4 --target torvale torvale-sweep >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base=examples/tensor-collocation
printf 'sigma=0.004,0.005,0.006,0.007,0.008,0.009,0.01,0.011\neta=1.5,2,2.5,3\n' >"$work/grid.txt"
now() { date +%s.%N; }

cores=$(nproc)
used=$((cores < 32 ? cores : 32))
share=$((cores / used))  # the threads the sweep gives each point

# One point: the median of five wall times of torvale itself, run as the
# sweep runs it (with its share of the cores as threads), and with every
# core as a run on its own would be.
mkdir "$work/one"
cp "$base"/Parameters.txt "$work/one/"
one_run() {
  local times=() start
  for _ in 1 2 3 4 5; do
    start=$(now)
    (cd "$work/one" && "$build/torvale" --batch --start perturbation --json result.json --seed 20261222 "$@" \
      >/dev/null 2>&1) || { echo "the single run failed" >&2; exit 1; }
    times+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}
load0=$(cut -d' ' -f1 /proc/loadavg)
one=$(one_run --threads "$share")
all=$(one_run)

start=$(now)
"$build/torvale-sweep" run "$base" "$work/grid.txt" "$work/grid" -- --seed 20261222 >/dev/null 2>&1
wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
load1=$(cut -d' ' -f1 /proc/loadavg)
awk -v one="$one" -v all="$all" -v wall="$wall" -v used="$used" -v share="$share" -v cores="$cores" \
  -v l0="$load0" -v l1="$load1" 'BEGIN {
  ideal = 32 * one / used
  printf "one point %.3f s on %d thread(s) (%.3f s on all %d cores); 32 points on %d cores: %.3f s wall against 32 x %.3f s / %d = %.3f s (ratio %.2f); load average %s before, %s after\n",
    one, share, all, cores, used, wall, one, used, ideal, wall / ideal, l0, l1 }'
