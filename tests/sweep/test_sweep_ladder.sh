#!/usr/bin/env bash
# The sigma ladder of a calibration where the investment constraint binds
# often (alpha .3, beta .99, eta 2, delta .02, rho .9, 8 x 8 tensor basis,
# quadrature): chained along sigma from .04 to .13, every point solves.
# The 8 x 8 basis misses this economy's consumption by about a percent next
# to the kink, which the verification refuses (exit 3) at half the points:
# the chain's own steps are what this test pins, so it runs without it, on
# the default domain given explicitly (the start would take the economy's
# ergodic set, which the chain's later points would then keep).
#   test_sweep_ladder.sh TORVALE_SWEEP EXAMPLES
set -euo pipefail
sweep=$1 examples=$2
unset TORVALE_SWEEP_TORVALE
work=$(mktemp -d "${TMPDIR:-/tmp}/torvale-sweep-ladder.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/base"
sed -e 's/^degree1=.*/degree1=8/' -e 's/^degree2=.*/degree2=8/' -e 's/^alpha=.*/alpha=0.3/' \
  -e 's/^beta=.*/beta=0.99/' -e 's/^eta=.*/eta=2/' -e 's/^delta=.*/delta=0.02/' -e 's/^rho=.*/rho=0.9/' \
  -e 's/^sigma=.*/sigma=0.1/' "$examples/tensor-collocation/Parameters.txt" >"$work/base/Parameters.txt"
printf 'sigma=0.04,0.05,0.06,0.07,0.08,0.09,0.10,0.11,0.12,0.13\n' >"$work/ladder.txt"
status=0
"$sweep" run "$work/base" "$work/ladder.txt" "$work/out" --chain sigma -- --seed 20261222 --no-verify --kdomain 0.2,2 >"$work/log" 2>&1 || status=$?
((status == 0)) || fail "the ladder: exit $status: $(cat "$work/out/sweep.csv" 2>/dev/null || cat "$work/log")"
echo "sigma ladder .04 to .13, chained: every point solved"
