#!/usr/bin/env bash
# Runs torvale --report in a copy of an example folder and opens the report
# in headless Chromium (tests/browser/check-page.mjs): every figure plots its
# data, the page loads nothing beyond itself and its screenshot is not blank.
#
#   check-report.sh TORVALE EXAMPLES CHECK_PAGE OUT EXAMPLE FIGURES [unsolved]
#
# unsolved: least squares stopped after one iteration from disturbed stored
# coefficients, so the report has its layout without the simulation. The
# screenshots go to OUT/report-<name>.png; the default example's also shows
# its solution figures alone in OUT/report-figures.png (the README's figure).
set -euo pipefail
torvale=$1 examples=$2 check=$3 out=$4 example=$5 figures=$6 variant=${7:-}
name=$example${variant:+-$variant}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp -r "$examples/$example/." "$dir"
cd "$dir"
status=0
if [[ $variant == unsolved ]]; then
  sed -i 's/^lsq=F/lsq=T/' Parameters.txt
  printf 'qn_maxit=1\n' > QNP.txt
  awk 'NR == 1 { $1 *= 1.02 } NR == 2 { $1 *= 0.9 } { print }' ParIni.txt > start.txt && mv start.txt ParIni.txt
  expected=2
else
  expected=0
fi
"$torvale" --batch --seed 20261222 --report report.html >/dev/null || status=$?
if [[ $status != "$expected" ]]; then
  echo "check-report: $name: torvale ended with status $status, expected $expected" >&2
  exit 1
fi
extra=()
if [[ $example == tensor-collocation && -z $variant ]]; then
  extra=(--element '#solution .figures' --element-screenshot "$out/report-figures.png")
fi
node "$check" report.html --figures "$figures" --min-points 50 --screenshot "$out/report-$name.png" "${extra[@]}" >/dev/null
