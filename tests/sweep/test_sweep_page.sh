#!/usr/bin/env bash
# The summary page of a sweep (stand-in torvale, 3 x 2 grid) in headless
# Chromium: every figure plots its points, nothing is requested beyond the
# page, the screenshot is not blank.
#   test_sweep_page.sh TORVALE_SWEEP CHECK_PAGE SCREENSHOT
set -euo pipefail
sweep=$1 check=$2 shot=$3
here=$(cd "$(dirname "$0")" && pwd)
export TORVALE_SWEEP_TORVALE=$here/stub-torvale.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/torvale-sweep-page.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/base"
printf 'sigma=0.0072\neta=2.0\n' >"$work/base/Parameters.txt"
printf 'sigma=0.01,0.02,0.04\neta=1,2\n' >"$work/grid.txt"
STUB_FAIL_SIGMA=0.02 "$sweep" run "$work/base" "$work/grid.txt" "$work/out" >"$work/log" 2>&1 || true
# Five panels against each of the two keys; with sigma=0.02 failed, the lines
# against sigma keep two points each, those against eta two markers a line.
node "$check" "$work/out/sweep.html" --figures 10 --min-points 4 --screenshot "$shot" >/dev/null
echo "sweep page: passed"
