#!/usr/bin/env bash
# The scaling table: the model's inner loop (ns per integrand of one
# collocation system, one Jacobian), one simulation of 1000 paths, and the
# two whole commands of bench/commands.sh (solve + simulation + DM, timed by
# hyperfine), each at 1, 2 and every core, and the constrained command's
# speed-up over the NumPy program the issue measured. Every run is pinned with taskset
# to the first N processors of the affinity mask; the figures are minima over
# REPEAT runs (default 5), since the machine may be shared.
# Usage: bench/scaling.sh [build-dir]   (default build/bench, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
repeat=${REPEAT:-5}
command -v hyperfine >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine >/dev/null; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVALE_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target torvale bench_model bench_simulation >/dev/null
cpus=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read a b; do seq "$a" "${b:-$a}"; done))
all=${#cpus[@]}
pin() { local n=$1; local list; list=$(IFS=,; echo "${cpus[*]:0:$n}"); echo "taskset -c $list"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bench/commands.sh "$tmp"

# Minimum over the repetitions of a Google Benchmark counter or time.
gbench() {  # threads exe filter field
  $(pin "$1") "$2" --benchmark_filter="$3" --benchmark_repetitions="$repeat" --benchmark_format=json 2>/dev/null |
    python3 -c "
import json, sys
runs = [b for b in json.load(sys.stdin)['benchmarks'] if b.get('run_type') == 'iteration']
print('%.1f' % min(b['$4'] * (1e9 if '$4' == 'integrand' else 1) for b in runs))"
}
whole() {  # threads folder [--fast]
  local exe=$PWD/$build/torvale
  (cd "$tmp/$2" && hyperfine -N -i --runs "$repeat" --warmup 1 --export-json "$tmp/h.json" \
    "$(pin "$1") $exe --batch --threads $1 ${3:-}" >/dev/null 2>&1) || true
  python3 -c "import json; print('%.3f' % min(json.load(open('$tmp/h.json'))['results'][0]['times']))"
}

uptime
printf '%-44s %12s %12s %12s\n' measure 1 2 "$all"
row() {  # label exe filter field
  printf '%-44s' "$1"
  for t in 1 2 "$all"; do printf ' %12s' "$(gbench "$t" "$2" "$3/threads:$t/" "$4")"; done
  echo
}
for c in smooth binding; do
  for d in 6x6 8x8; do
    row "ns per integrand, SYS2 $c $d" "$build/bench/bench_model" "BM_Sys2/${c}_${d}_quadrature" integrand
  done
  row "ms per Jacobian (CDJAC) $c 8x8" "$build/bench/bench_model" "BM_Cdjac/${c}_8x8" real_time
  for d in 6x6 8x8; do
    row "ns per integrand, --fast SYS2 $c $d" "$build/bench/bench_model" "BM_Sys2/fast_${c}_${d}_quadrature" integrand
  done
  row "us per Jacobian, --fast analytic $c 8x8" "$build/bench/bench_model" "BM_FastJacobian/${c}_8x8" real_time
done
row "ms per simulation, 1000 paths" "$build/bench/bench_simulation" "BM_Simulate/fast:0" real_time
row "ms per simulation, 1000 paths, --fast" "$build/bench/bench_simulation" "BM_Simulate/fast:1" real_time
declare -A best
for c in smooth constrained; do
  for mode in "" --fast; do
    printf '%-44s' "s, whole command, $c 8x8 ${mode:-default}"
    for t in 1 2 "$all"; do
      v=$(whole "$t" "$c" $mode)
      best[$c${mode}_$t]=$v
      printf ' %12s' "$v"
    done
    echo
  done
done

# A whole command against the NumPy program's: at least 1.5x faster at 2
# threads and 6x with every core by default, 5x and 15x with --fast.
speedups() {  # calibration reference-seconds label
  echo
  printf '%-44s %12s %12s\n' "$1 whole command vs $3" 2 "$all"
  for mode in "" --fast; do
    if [[ -z $mode ]]; then want=(1.5 6); else want=(5 15); fi
    printf '%-44s' "speed-up ${mode:-default} (target ${want[0]}x, ${want[1]}x)"
    for t in 2 "$all"; do
      printf ' %12s' "$(python3 -c "print('%.2fx' % ($2 / ${best[$1${mode}_$t]}))")"
    done
    echo
  done
}
# The constrained command's reference is the issue's, 0.46 s. The smooth
# one's is not in the issue; from its parts there (solve 0.016 s, simulation
# 0.20 s) and the rest of the constrained command (0.46 - 0.14 - 0.20 =
# 0.12 s) it is about 0.336 s: an estimate.
speedups constrained 0.46 "NumPy 0.46 s"
speedups smooth 0.336 "estimated 0.336 s"
