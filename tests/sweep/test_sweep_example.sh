#!/usr/bin/env bash
# A 3 x 3 grid of the default example solved by the real torvale, once
# through GNU parallel and once as a job array on the test cluster: both give
# the same sweep.csv apart from the run times. The summary page of the grid
# then passes the headless-browser check (its screenshot is the README's).
# Run through tests/cluster/with-slurm.sh.
#   test_sweep_example.sh TORVALE_SWEEP EXAMPLES CHECK_PAGE SCREENSHOT
set -euo pipefail
: "${SLURM_CONF:?run through tests/cluster/with-slurm.sh}"
sweep=$1 examples=$2 check=$3 shot=$4
unset TORVALE_SWEEP_TORVALE  # the torvale beside torvale-sweep
work=$(mktemp -d "${TMPDIR:-/tmp}/torvale-sweep-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'sigma=0.005,0.0072,0.01\neta=1.5,2,3\n' >"$work/grid.txt"
base=$examples/tensor-collocation
"$sweep" run "$base" "$work/grid.txt" "$work/local" -- --seed 20261222 >"$work/log" 2>&1 ||
  fail "local: $(cat "$work/log")"
"$sweep" run "$base" "$work/grid.txt" "$work/slurm" --slurm -- --seed 20261222 >"$work/log" 2>&1 ||
  fail "slurm: $(cat "$work/log")"
# Every point solved and simulated, and the same numbers from both engines.
[[ $(awk -F, 'NR > 1 && $3 == "0" && $7 == "1000"' "$work/local/sweep.csv" | wc -l) == 9 ]] ||
  fail "not every point solved with every path valid: $(cat "$work/local/sweep.csv")"
seconds=$(head -n1 "$work/local/sweep.csv" | tr ',' '\n' | grep -nx seconds | cut -d: -f1)
diff <(cut -d, -f"$seconds" --complement "$work/local/sweep.csv") \
  <(cut -d, -f"$seconds" --complement "$work/slurm/sweep.csv") || fail "the engines' tables differ"
node "$check" "$work/local/sweep.html" --figures 10 --min-points 3 --screenshot "$shot" >/dev/null
echo "3 x 3 sweep of the default example, locally and on Slurm: passed"
