#!/usr/bin/env bash
# Builds the fuzz targets of the input readers (fuzz/) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every target at the
# same time for FUZZ_SECONDS (60), seeded from examples/. Fails on any finding;
# the input that shows it is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
secs=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
dir=build/fuzz
targets=(real settings parini start)

mkdir -p "$dir"
if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTORVALE_FUZZ=ON \
         -DTORVALE_TESTS=OFF -DTORVALE_BENCH=OFF &&
       cmake --build "$dir" -j"$jobs" --target "${targets[@]/#/fuzz_}"; } >"$dir/build.log" 2>&1; then
  tail -n 40 "$dir/build.log"
  echo "fuzz targets: the build failed (log $dir/build.log)"
  exit 1
fi

rm -rf "$dir/corpus" "$dir/findings" "$dir/logs"
mkdir -p "$dir/findings" "$dir/logs"
# Seeds: the examples' files; for ParIni.txt a first byte that asks for all of its numbers.
for t in "${targets[@]}"; do mkdir -p "$dir/corpus/$t" "$dir/seeds/$t"; done
n=0
for f in examples/*/*.txt; do
  n=$((n + 1))
  cp "$f" "$dir/seeds/real/$n.txt"
  cp "$f" "$dir/seeds/settings/$n.txt"
  count=$(tr -s ' ,\t\r' '\n' <"$f" | grep -c . || true)
  { printf "\\x$(printf %02x $(((count + 63) % 64)))"; cat "$f"; } >"$dir/seeds/parini/$n.txt"
done

echo "== fuzzing ${targets[*]} for ${secs} s each"
declare -A pid
for t in "${targets[@]}"; do
  extra=()  # a dictionary, and the findings kept as regressions
  [[ -f fuzz/$t.dict ]] && extra+=(-dict="fuzz/$t.dict")
  [[ -d fuzz/regressions/$t ]] && extra+=(fuzz/regressions/"$t")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/fuzz/fuzz_$t" -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/findings/$t-" -print_final_stats=1 \
    "$dir/corpus/$t" "$dir/seeds/$t" "${extra[@]}" >"$dir/logs/$t.log" 2>&1 &
  pid[$t]=$!
done
failed=0
for t in "${targets[@]}"; do
  if wait "${pid[$t]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz_$t: no finding in $runs runs"
  else
    failed=1
    echo "fuzz_$t: FINDING (log $dir/logs/$t.log, input in $dir/findings/)"
    tail -n 40 "$dir/logs/$t.log"
  fi
done
exit $failed
