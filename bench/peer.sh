#!/usr/bin/env bash
# Torvale's whole command against the NumPy peer (../shared/peer, see its
# README): the calibrations C1 and C4 (sigma .04) on an 8 x 8 tensor basis
# from the peer's start files, the peer's solve + simulation time (the best
# of its repeats, one BLAS thread) against Torvale's wall time (best of
# REPEAT (3), --no-verify, as the peer verifies nothing) by default and with
# --fast, at 2 threads and at every core. ROUNDS (2) rounds, the peer and
# each variant in turn; the best of all. Prints the speed-ups with the
# targets (default 1.5x and 6x, --fast 5x and 15x) and the load average.
#   bash bench/peer.sh [BUILD] [PEER]   (default build/release, built first, and ../shared/peer)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
peer=$(realpath "${2:-../shared/peer}")
cmake --build "$build" -j4 --target torvale >/dev/null
repeat=${REPEAT:-3}
rounds=${ROUNDS:-2}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

setup() {  # name alpha beta eta delta rho sigma
  mkdir -p "$work/$1"
  cat >"$work/$1/Parameters.txt" <<PAR
lsq=F
mca=F
complete=F
initialize=F
knodes=10
znodes=10
degree1=8
degree2=8
nobs=1000
nofs=1000
ta=100
lags=2
size=3.0
nz=9
alpha=$2
beta=$3
eta=$4
delta=$5
rho=$6
sigma=$7
PAR
  cp "$peer/start_$1_8x8_from_6x6.txt" "$work/$1/ParIni.txt"
}
setup C1 0.27 0.994 2.0 0.011 0.95 0.0072
setup C4 0.3 0.99 2.0 0.02 0.9 0.04

best() { sort -g | head -1; }
# The peer's figure: min(solve_s) + min(simulate_s) of its last JSON line.
peer_run() {  # calib [--sigma S]
  local calib=$1 out="$work/peer-$1.jsonl"
  shift
  (cd "$work" && env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 /usr/bin/python3 \
    "$peer/numpy_collocation.py" --calib "$calib" "$@" --start "$peer/start_${calib}_8x8_from_6x6.txt" \
    --repeat 3 --json "$out" --outdir "$work" >/dev/null 2>&1)
  tail -1 "$out" | /usr/bin/python3 -c 'import json, sys
d = json.loads(sys.stdin.read())
def low(v): return min(v) if isinstance(v, list) else v
print(low(d["solve_s"]) + low(d["simulate_s"]))'
}
torvale_run() {  # calib threads [--fast]
  local calib=$1 threads=$2 times=() start
  shift 2
  for _ in $(seq "$repeat"); do
    start=$(now)
    (cd "$work/$calib" && "$build/torvale" --batch --seed 2024 --no-verify --threads "$threads" "$@" >/dev/null 2>&1) ||
      { echo "torvale failed on $calib" >&2; exit 1; }
    times+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | best
}

declare -A fig
load0=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$rounds"); do
  for calib in C1 C4; do
    sigma=()
    [[ $calib == C4 ]] && sigma=(--sigma 0.04)
    fig[$calib-peer]+="$(peer_run "$calib" "${sigma[@]}") "
    for threads in 2 "$cores"; do
      fig[$calib-default-$threads]+="$(torvale_run "$calib" "$threads") "
      fig[$calib-fast-$threads]+="$(torvale_run "$calib" "$threads" --fast) "
    done
  done
done
low() { tr ' ' '\n' | grep . | best; }
echo "load average before: $load0, after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %9s %-9s %8s %8s %8s %8s\n' calib peer_s variant 2_thr_s ratio "${cores}_thr_s" ratio
for calib in C1 C4; do
  p=$(low <<<"${fig[$calib-peer]}")
  for v in default fast; do
    a=$(low <<<"${fig[$calib-$v-2]}")
    b=$(low <<<"${fig[$calib-$v-$cores]}")
    awk -v c="$calib" -v p="$p" -v v="$v" -v a="$a" -v b="$b" \
      'BEGIN { printf "%-5s %9.4f %-9s %8.4f %7.1fx %8.4f %7.1fx\n", c, p, v, a, p / a, b, p / b }'
  done
done
echo "targets: default 1.5x at 2 threads and 6x at every core; --fast 5x and 15x"
