#!/usr/bin/env bash
# Least squares started from the global solution: complete degree 5 on
# 10 x 10 nodes (sweep B's lsq-c5 configuration of bench/accuracy) on eight
# of its calibrations (b01, b06, ..., b36), one thread, the whole command
# (global solve, fit, minimiser, simulation and checks). Prints each run's
# wall time (the median of REPEAT (3) runs), exit status and solver figures,
# then the median and the longest (targets: at most 0.5 s and 2 s).
# OTHER=/path/to/torvale runs another build beside it on the same folders
# (once, on 4 threads) with the quasi-Newton minimiser held to a tight
# tolerance (a QNP.txt of qn_gradtol=1e-16, qn_partol=0) and prints the
# largest difference of consumption between the two solutions over a
# 41 x 41 grid of the domain, relative to consumption (the target: 1e-8).
# A build before Levenberg-Marquardt then shows the minimum the
# quasi-Newton path reaches.
#   bash bench/least-squares.sh [BUILD]   (default build/release, built first;
#   TORVALE=/path/to/torvale times that program instead)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
[[ -n ${TORVALE:-} ]] || cmake --build "$build" -j4 --target torvale >/dev/null
torvale=${TORVALE:-$build/torvale}
repeat=${REPEAT:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/accuracy/calibrations.py B --out "$work" >/dev/null
now() { date +%s.%N; }

# The median wall time of REPEAT runs of BINARY in FOLDER, the result in FOLDER/NAME.json.
timed() {
  local binary=$1 folder=$2 name=$3 threads=${4:-1} times=() start status=0
  for _ in $(seq "${5:-$repeat}"); do
    start=$(now)
    (cd "$folder" && "$binary" --batch --stats --threads "$threads" --start global --json "$name.json" \
      >/dev/null 2>"$name.err") || status=$?
    times+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((repeat + 1) / 2))p")" "$status"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %9s %5s  %s\n' calib seconds exit "solver (code, iterations, evaluations)"
all=()
for i in 01 06 11 16 21 26 31 36; do
  folder="$work/B/b$i/lsq-c5"
  read -r seconds status < <(timed "$torvale" "$folder" new)
  all+=("$seconds")
  stats=$(grep -o 'code [0-9]*, iterations [0-9]*, residual evaluations [0-9]*' "$folder/new.err" | head -1)
  line=$(printf '%-6s %9.3f %5s  %s' "b$i" "$seconds" "$status" "$stats")
  if [[ -n ${OTHER:-} ]]; then
    printf 'qn_gradtol=1e-16\nqn_partol=0\nqn_maxit=5000\nqn_print=T\nqn_global=T\n' >"$folder/QNP.txt"
    read -r other ostatus < <(timed "$OTHER" "$folder" other 4 1)
    rm "$folder/QNP.txt"
    diff=$(/usr/bin/python3 - "$folder/new.json" "$folder/other.json" <<'PY'
import sys
import numpy as np
sys.path.insert(0, "bench/accuracy")
from torvale_policy import TorvalePolicy
a, b = (TorvalePolicy.from_file(p) for p in sys.argv[1:3])
z, k = np.meshgrid(np.linspace(a.zmin, a.zmax, 41), np.geomspace(a.kmin, a.kmax, 41))
ca, cb = a.consumption(z, k), b.consumption(z, k)
print(f"{np.max(np.abs(ca - cb) / cb):.2e}")
PY
)
    line+=$(printf '   tight quasi-Newton %6.2f s exit %s, consumption apart %s' "$other" "$ostatus" "$diff")
  fi
  echo "$line"
done
printf '%s\n' "${all[@]}" | sort -g | awk '{ a[NR] = $1 } END {
  printf "median %.3f s, longest %.3f s (targets 0.5 s and 2 s)\n", (a[4] + a[5]) / 2, a[NR] }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
