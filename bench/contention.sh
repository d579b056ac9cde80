#!/usr/bin/env bash
# Runs side by side: RUNS (12) runs of the default example started at once,
# each in its own folder, with the default threads and with --threads 1,
# taken in turn REPEAT (15) times; prints the median and the longest wall
# time of each with the load average before it, and the ratio default / one
# thread (the target: at most 1.25). OTHER=/path/to/torvale adds the same
# measure of another build (e.g. the one before a change) to the turns.
#   bash bench/contention.sh [BUILD]   (default build/release, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
cmake --build "$build" -j4 --target torvale >/dev/null
runs=${RUNS:-12}
repeat=${REPEAT:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for r in $(seq "$runs"); do cp -r examples/tensor-collocation "$work/run$r"; done
now() { date +%s.%N; }

# The wall time of RUNS runs of BINARY ARGS... started at once.
side_by_side() {
  local binary=$1 start
  shift
  start=$(now)
  for r in $(seq "$runs"); do
    (cd "$work/run$r" && "$binary" --batch "$@" >/dev/null 2>&1) &
  done
  wait
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.4f\n", b - a }'
}

variants=("default:$build/torvale" "threads1:$build/torvale:--threads:1")
[[ -n ${OTHER:-} ]] && variants+=("other-default:$OTHER" "other-threads1:$OTHER:--threads:1")
declare -A times loads
for _ in $(seq "$repeat"); do
  for v in "${variants[@]}"; do
    IFS=: read -r -a parts <<<"$v"
    name=${parts[0]}
    loads[$name]+="$(cut -d' ' -f1 /proc/loadavg) "
    times[$name]+="$(side_by_side "${parts[@]:1}") "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
longest() { tr ' ' '\n' | grep . | sort -g | tail -1; }
printf '%d runs at once, %d turns, %d cores\n' "$runs" "$repeat" "$(nproc)"
printf '%-16s %10s %10s %14s\n' variant median_s longest_s load_average
for v in "${variants[@]}"; do
  name=${v%%:*}
  printf '%-16s %10s %10s %14s\n' "$name" "$(median <<<"${times[$name]}")" "$(longest <<<"${times[$name]}")" \
    "$(median <<<"${loads[$name]}")"
done
awk -v d="$(median <<<"${times[default]}")" -v o="$(median <<<"${times[threads1]}")" \
  'BEGIN { printf "default / --threads 1: %.2f (target at most 1.25)\n", d / o }'
