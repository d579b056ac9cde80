#!/usr/bin/env bash
# Installs the Debian packages Torvale needs when any is missing.
set -euo pipefail
pkgs=(g++ cmake make liblapack-dev libblas-dev libgfortran-12-dev libboost-dev libncurses-dev
      libgtest-dev googletest libbenchmark-dev libhwy-dev libsleef-dev tmux
      gnuplot-nox parallel nlohmann-json3-dev libcli11-dev
      python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib  # the Python module and its tests
      munge slurmctld slurmd slurm-client chromium
      clang libclang-rt-14-dev)  # clang and its libFuzzer and sanitizer runtimes: scripts/fuzz.sh and
                                 # the ThreadSanitizer build of scripts/test.sh
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm (the browser tests) may come from elsewhere than Debian.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
