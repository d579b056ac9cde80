#!/usr/bin/env bash
# torvale-sweep on the test cluster against the stand-in torvale: the job
# array writes the same run folders and, for the same sweep seed, the same
# sweep.csv as GNU parallel (each point's seed follows from it), each point
# with the task's cores as its threads. Run through
# tests/cluster/with-slurm.sh.
#   test_sweep_slurm.sh TORVALE_SWEEP
set -euo pipefail
: "${SLURM_CONF:?run through tests/cluster/with-slurm.sh}"
sweep=$1
here=$(cd "$(dirname "$0")" && pwd)
export TORVALE_SWEEP_TORVALE=$here/stub-torvale.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/torvale-sweep-slurm.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/base"
printf 'sigma=0.0072\neta=2.0\n' >"$work/base/Parameters.txt"
printf 'sigma=0.01,0.02,0.04\neta=1,2\n' >"$work/grid.txt"

"$sweep" run "$work/base" "$work/grid.txt" "$work/local" --jobs 3 --seed 11 >"$work/log" 2>&1 ||
  fail "local: $(cat "$work/log")"
"$sweep" run "$work/base" "$work/grid.txt" "$work/on slurm" --slurm --jobs 2 --cpus-per-task 2 --time 00:05:00 \
  --mem 100M --seed 11 >"$work/log" 2>&1 || fail "slurm: $(cat "$work/log")"
diff "$work/local/sweep.csv" "$work/on slurm/sweep.csv" || fail "the two engines' tables differ"
[[ $(ls "$work/on slurm/runs" | wc -l) == 6 ]] || fail "run folders: $(ls "$work/on slurm/runs")"
for run in "$work/on slurm"/runs/*; do
  [[ $(cat "$run/calls.txt") =~ ^"--batch --start global --json result.json --threads 2 --seed "[0-9]+$ ]] ||
    fail "$run: $(cat "$run/calls.txt")"
done
[[ $(ls "$work/on slurm/slurm" | grep -c '^task-.*\.out$') == 6 ]] || fail "array task outputs: $(ls "$work/on slurm/slurm")"

# A chained sweep: one array task per chain, in order.
"$sweep" run "$work/base" "$work/grid.txt" "$work/chain" --slurm --chain sigma --seed 11 >"$work/log" 2>&1 ||
  fail "chain: $(cat "$work/log")"
[[ $(cat "$work/chain/runs/4/calls.txt") =~ ^"--batch --start ../2/result.json --json result.json --threads 1 --seed "[0-9]+$ ]] ||
  fail "chain on Slurm: $(cat "$work/chain/runs/4/calls.txt")"
diff <(cut -d, -f1-5,7- "$work/local/sweep.csv") <(cut -d, -f1-5,7- "$work/chain/sweep.csv") || fail "chain table"
echo "sweep on Slurm (stand-in torvale): passed"
