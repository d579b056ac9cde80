#!/usr/bin/env bash
# Builds and runs the whole test suite twice: an optimised build, and a build
# with AddressSanitizer and UndefinedBehaviorSanitizer. The system tests (a
# Slurm cluster on localhost, pages in headless Chromium) run in the first.
# Then the tests that run on several threads once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash tests/browser/setup.sh
jobs=${JOBS:-$(nproc)}  # JOBS=N limits the build and test parallelism
for cfg in release asan; do
  dir=build/$cfg
  if [[ $cfg == release ]]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTORVALE_WERROR=ON >/dev/null
    select=()
  else
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVALE_SANITIZE=ON -DTORVALE_BENCH=OFF -DTORVALE_WERROR=ON >/dev/null
    select=(-LE system)
  fi
  cmake --build "$dir" -j"$jobs"
  echo "== tests: $cfg build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${select[@]}"
done
# The threaded tests once more under ThreadSanitizer (clang's), which sees
# the team's hand-over through its atomics. Only those tests are built and run.
dir=build/tsan
CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVALE_TSAN=ON -DTORVALE_BENCH=OFF \
  -DTORVALE_WERROR=ON >/dev/null
cmake --build "$dir" -j"$jobs" --target test_toolbox test_model test_solvers test_simulation test_irf test_fast test_global test_verify test_driver torvale
echo "== tests: tsan build (threaded tests)"
threaded='^(Team\.|LevenbergMarquardt\.|NodeResiduals\.|SolveGlobal\.SameBitsOnAnyNumberOfThreads|Verification\.SameFiguresOnAnyNumberOfThreads|Bases/PoolSystems\.|Cdjac\.Batch|GeneticSearch\.ChildrenEvaluatedAsABatch|Shocks/SimulateOnThreads\.|ImpulseResponses\.SameBitsOnAnyNumberOfThreads|Calibrations/FastKernel\.AnalyticJacobian|FastMode\.|Shipped/Example\.(LogResultAndTraceAre|FastLogIs)TheSameOnAnyNumberOfThreads)'
TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1 \
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R "$threaded"
# The readers' fuzz targets, each for a minute (FUZZ_SECONDS), at the same time.
bash scripts/fuzz.sh
