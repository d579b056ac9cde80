#!/usr/bin/env bash
# Writes the folders of the two whole-command benchmarks into DIR: the smooth
# quarterly calibration (alpha .36, beta .99, eta 1, delta .025, rho .95,
# sigma .01) and the constrained one (alpha .3, beta .99, eta 2, delta .02,
# rho .9, sigma .04), each collocation on an 8 x 8 tensor basis with
# quadrature, started from its solved 6 x 6 policy (bench/solved_policies.hpp)
# padded with zeros, then 1000 paths of 1103 periods with the DM statistic.
# Usage: bench/commands.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: bench/commands.sh DIR}
write() {  # name alpha eta delta rho sigma policy
  local dir=$out/$1
  mkdir -p "$dir"
  cat >"$dir/Parameters.txt" <<PAR
Benchmark: $1 calibration, 8 x 8 tensor collocation from the padded 6 x 6 solution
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
beta=0.99
eta=$3
delta=$4
rho=$5
sigma=$6
PAR
  python3 - "$here/solved_policies.hpp" "$7" >"$dir/ParIni.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
body = re.search(r"%s = \{(.*?)\};" % sys.argv[2], text, re.S).group(1)
a = [float(v) for v in body.replace("\n", " ").split(",") if v.strip()]
for i in range(8):
    for j in range(8):
        print(repr(a[i * 6 + j]) if i < 6 and j < 6 else "0.0")
PY
}
write smooth 0.36 1.0 0.025 0.95 0.01 kSmooth6x6
write constrained 0.3 2.0 0.02 0.9 0.04 kBinding6x6
