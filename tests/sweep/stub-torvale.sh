#!/usr/bin/env bash
# A stand-in for torvale in the sweep's tests: answers --help (with --threads
# unless STUB_NO_THREADS is set), records each call in calls.txt of its
# folder, and writes a result.json whose numbers follow from Parameters.txt
# (sd_c = sigma * eta, ...) and --seed (iterations = seed mod 97, 4 without
# one). STUB_FAIL_SIGMA: that sigma ends with exit 2;
# STUB_HANG_SIGMA: that sigma adds its process id to $STUB_HANG_MARKER and
# waits to be killed (as that process).
set -euo pipefail
if [[ ${1:-} == --help ]]; then
  echo "usage: torvale [--seed N] [--batch] [--start SOURCE] [--json FILE]"
  [[ -n ${STUB_NO_THREADS:-} ]] || echo "  --threads N   threads of the solver"
  exit 0
fi
echo "$*" >>calls.txt
json="" start="" threads=null seed=""
while (($#)); do
  case $1 in
    --json) json=$2; shift ;;
    --start) start=$2; shift ;;
    --threads) threads=$2; shift ;;
    --seed) seed=$2; shift ;;
  esac
  shift
done
value() { grep -m1 "^$1=" Parameters.txt | sed "s/^$1=\([^ ,/]*\).*/\1/"; }
sigma=$(value sigma) eta=$(value eta)
if [[ $sigma == "${STUB_HANG_SIGMA:-none}" ]]; then
  echo $$ >>"$STUB_HANG_MARKER"
  exec sleep 120
fi
exit=0 code=0 sim="" iterations=4
[[ -z $seed ]] || iterations=$((seed % 97))
if [[ $sigma == "${STUB_FAIL_SIGMA:-none}" ]]; then
  exit=2 code=3
  echo "torvale: the solver stopped with code 3" >&2
fi
from=null
[[ $start == perturbation ]] || from="\"$start\""
if ((exit == 0)); then
  sim=$(awk -v s="$sigma" -v e="$eta" 'BEGIN { printf "{\"paths\": 1000, \"valid\": 990, \"abandoned\": 10, \"dm\": {\"lower\": 20, \"upper\": 30, \"lower_share\": 0.02, \"upper_share\": 0.03}, \"outside\": {\"z_below\": 1, \"z_above\": 2, \"k_below\": 0, \"k_above\": 4}, \"sd\": {\"consumption\": %.6g, \"capital\": %.6g, \"shock\": %.6g}, \"sd_valid\": null}", s * e, 10 * s, s / 0.3 }')
  euler=$(awk -v s="$sigma" 'BEGIN { printf "{\"grid\": {\"max_log10\": %.6g, \"mean_log10\": %.6g, \"points\": 10000}, \"simulated\": null}", -8 + 10 * s, -9 + 10 * s }')
else
  sim=null euler=null
fi
# Written aside and renamed, as torvale writes it: a point killed while it
# writes leaves no half-written result.json.
cat >"$json.tmp" <<JSON
{"format": "torvale-result", "version": 1, "torvale": "stub", "exit": $exit, "seconds": 0.25,
 "settings": {"sigma": $sigma, "eta": $eta, "size": 3},
 "basis": {"kind": "tensor", "degree1": 2, "degree2": 2},
 "domain": {"kdomain": [0.2, 2]},
 "coefficients": [1, 0, 0, 0],
 "solver": {"name": "FIXVMN", "code": $code, "message": "stub", "iterations": $iterations, "statistics": {}},
 "start": {"source": "$([[ $start == perturbation ]] && echo perturbation || echo file)", "file": $from, "stages": []},
 "threads": $threads,
 "checks": {"passed": true, "failed": [], "message": null, "abandoned_paths": 0},
 "euler_errors": $euler,
 "simulation": $sim}
JSON
mv "$json.tmp" "$json"
exit "$exit"
