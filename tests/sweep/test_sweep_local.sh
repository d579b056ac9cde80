#!/usr/bin/env bash
# torvale-sweep end to end against a stand-in torvale (stub-torvale.sh):
# bad sweeps create nothing; a grid runs through GNU parallel into its run
# folders and table; no folder name reaches a shell; a finished sweep runs
# nothing again, one whose base changed is refused (or rerun with --force), a
# killed one loses no finished point and leaves nothing running, failed points
# rerun only on request; a rerun gives the same table without --seed; chains
# start each point from its neighbour; nothing is written outside OUT.
#   test_sweep_local.sh TORVALE_SWEEP
set -euo pipefail
sweep=$1
here=$(cd "$(dirname "$0")" && pwd)
export TORVALE_SWEEP_TORVALE=$here/stub-torvale.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/torvale-sweep-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
calls() { cat "$1"/runs/*/calls.txt 2>/dev/null | wc -l; }
# Two tables alike but for the iterations, which follow from each point's seed.
same_table() { diff <(cut -d, -f5 --complement "$1") <(cut -d, -f5 --complement "$2"); }
# GNU parallel's files belong in OUT too: the home folder must stay empty.
mkdir "$work/home"
export HOME=$work/home

base=$work/base
mkdir -p "$base"
printf 'Torvale test\nsigma=0.0072  standard deviation\neta=2.0  risk aversion\nalpha=0.36\n' >"$base/Parameters.txt"
printf '1 2 3\n' >"$base/ParIni.txt"
printf 'sigma=0.01,0.02,0.04\neta=1, 2\n' >"$work/grid.txt"

echo "== a bad sweep: one line, exit 1, nothing created"
while IFS='|' read -r text extra message; do
  printf '%b' "$text" >"$work/bad.txt"
  status=0
  # shellcheck disable=SC2086  # extra holds whole arguments
  "$sweep" run "$base" "$work/bad.txt" "$work/bad-out" --max-points 100 $extra >"$work/out.txt" 2>"$work/err.txt" ||
    status=$?
  ((status == 1)) || fail "$text $extra: exit $status"
  [[ $(wc -l <"$work/err.txt") == 1 && ! -s $work/out.txt ]] || fail "$text $extra: $(cat "$work/out.txt" "$work/err.txt")"
  grep -qF -- "$message" "$work/err.txt" || fail "$text $extra: $(cat "$work/err.txt") (expected: $message)"
  [[ ! -e $work/bad-out ]] || fail "$text $extra: the output folder was created"
done <<'CASES'
sigmaa=0.1||line 1: unknown key "sigmaa"
sigma=||line 1: sigma: empty list of values
eta=1\nsigma=0.1,abc||line 2: sigma: "abc" is not a number
sigma=0.1,inf||sigma: "inf" is not a number
nobs=100,1.5||nobs: "1.5" is not an integer
sigma=0.1\nsigma=0.2||line 2: sigma listed twice (first on line 1)
sigma=0.1,0.10||sigma: 0.10 listed twice
lsq=T,F||lsq is a logical setting (T or F) and cannot be swept
# only a comment\n||no key to sweep
sigma=1,2,3,4,5,6,7,8,9,10,11\neta=1,2,3,4,5,6,7,8,9,10||110 points (sigma 11 x eta 10) exceed the maximum of 100; --force runs them
sigma=0.1|--chain eta|--chain eta: not a key of the sweep file
sigma=0.1|-- --json=x.json|torvale-sweep sets --json itself
sigma=0.1|-- --report ../../escape.html|torvale option "../../escape.html" names a path
sigma=0.1|-- --report=/tmp/escape.html|torvale option "--report=/tmp/escape.html" names a path
sigma=0.1|--partition short|--partition needs --slurm
sigma=0.1|--jobs 0|--jobs 0: at least one task must run at a time
sigma=0.1|--slurm --sbatch=--array=0-3|torvale-sweep sets --array itself
sigma=0.1|--slurm --sbatch=--output=/tmp/x|torvale-sweep sets --output itself
sigma=0.1|-- --report result.json|torvale option "result.json" names result.json, a file of each point's folder
sigma=0.1|-- --report=exit.txt|names exit.txt, a file of each point's folder
sigma=0.1|-- --json-like point.lock|names point.lock, a file of each point's folder
sigma=0.1|--jobs x|Could not convert: --jobs = x (see torvale-sweep --help)
sigma=0.1|--seed 0|--seed 0: not a whole number from 1 to 2147483646
CASES

echo "== messages: one line, prefixed, escaped"
while IFS='|' read -r label message; do
  case $label in
    escape) args=(run "$base" "$work/grid.txt" "$work/msg-out" --jobs $'\e[31m\u202e') ;;
    dash) args=(run "$base" "$work/grid.txt" -msg-out) ;;
    newline) args=(run "$base" $'gr\nid.txt' "$work/msg-out") ;;
  esac
  status=0
  "$sweep" "${args[@]}" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  ((status == 1)) && [[ $(wc -l <"$work/err.txt") == 1 && ! -s $work/out.txt ]] ||
    fail "$label: exit $status: $(cat "$work/out.txt" "$work/err.txt")"
  [[ $(head -c 14 "$work/err.txt") == "torvale-sweep:" ]] || fail "$label: no prefix: $(cat "$work/err.txt")"
  grep -qF -- "$message" "$work/err.txt" || fail "$label: $(cat "$work/err.txt") (expected: $message)"
  ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]\|\xe2\x80\xae' "$work/err.txt" || fail "$label: raw bytes: $(cat -v "$work/err.txt")"
done <<'CASES'
escape|--jobs = \x1b[31m\u202e
dash|a folder whose name starts with "-" is written ./-msg-out
newline|gr\x0aid.txt: cannot read a sweep file
CASES

status=0
"$sweep" run "$base" "$work/grid.txt" "$work/no/such/out" >/dev/null 2>"$work/err.txt" || status=$?
((status == 1)) && grep -q 'the folder above it does not exist' "$work/err.txt" && [[ ! -e $work/no ]] ||
  fail "an output folder in a missing folder: exit $status: $(cat "$work/err.txt")"

echo "== a 3 x 2 grid through GNU parallel"
out="$work/grid run"  # a blank in the path reaches no shell
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 3 -- --seed 7 >"$work/run.txt" 2>"$work/progress.txt" ||
  fail "run: $(cat "$work/run.txt" "$work/progress.txt")"
[[ $(ls "$out/runs") == "$(printf '%s\n' 0 1 2 3 4 5)" ]] || fail "run folders: $(ls "$out/runs")"
[[ $(cat "$out/runs/3/Parameters.txt") == "$(printf 'Torvale test\nsigma=0.02  standard deviation\neta=2  risk aversion\nalpha=0.36')" ]] ||
  fail "Parameters.txt of point 3: $(cat "$out/runs/3/Parameters.txt")"
cmp -s "$base/ParIni.txt" "$out/runs/3/ParIni.txt" || fail "ParIni.txt not copied"
threads=$(($(nproc) / 3)); ((threads > 0)) || threads=1
[[ $(cat "$out/runs/3/calls.txt") == "--batch --start global --json result.json --threads $threads --seed 7" ]] ||
  fail "torvale's arguments: $(cat "$out/runs/3/calls.txt")"
grep -q '^Seq' "$out/joblog.txt" || fail "no joblog"
cat >"$work/expected.csv" <<'CSV'
sigma,eta,exit,code,iterations,seconds,valid,dm_lower,dm_upper,outside,sd_c,sd_k,sd_z,euler_max_log10,euler_mean_log10,folder
0.01,1,0,0,7,0.25,990,0.02,0.03,7,0.01,0.1,0.0333333,-7.9,-8.9,runs/0
0.01,2,0,0,7,0.25,990,0.02,0.03,7,0.02,0.1,0.0333333,-7.9,-8.9,runs/1
0.02,1,0,0,7,0.25,990,0.02,0.03,7,0.02,0.2,0.0666667,-7.8,-8.8,runs/2
0.02,2,0,0,7,0.25,990,0.02,0.03,7,0.04,0.2,0.0666667,-7.8,-8.8,runs/3
0.04,1,0,0,7,0.25,990,0.02,0.03,7,0.04,0.4,0.133333,-7.6,-8.6,runs/4
0.04,2,0,0,7,0.25,990,0.02,0.03,7,0.08,0.4,0.133333,-7.6,-8.6,runs/5
CSV
diff "$work/expected.csv" "$out/sweep.csv" || fail "sweep.csv"
grep -q '<svg' "$out/sweep.html" || fail "sweep.html has no figure"
rm "$out/sweep.csv"
"$sweep" collect "$out" >/dev/null || fail "collect"
diff "$work/expected.csv" "$out/sweep.csv" || fail "sweep.csv of collect"

echo "== a finished sweep runs nothing again; another sweep in its folder is refused"
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 3 -- --seed 7 >"$work/run.txt" 2>&1 || fail "rerun: $(cat "$work/run.txt")"
(($(calls "$out") == 6)) || fail "a rerun ran $(($(calls "$out") - 6)) points again"
grep -q '6 points in 6 tasks, 0 to run' "$work/run.txt" || fail "rerun: $(cat "$work/run.txt")"
status=0
"$sweep" run "$base" "$work/grid.txt" "$out" -- --seed 8 >/dev/null 2>"$work/err.txt" || status=$?
((status == 1)) && grep -q 'holds this sweep run with other torvale options; --force runs every point again' "$work/err.txt" || fail "other options in the same folder: $(cat "$work/err.txt")"

echo "== a resumed sweep whose base changed is refused; --force runs every point again"
sed -i 's/^alpha=0.36$/alpha=0.3/' "$base/Parameters.txt"
status=0
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 3 -- --seed 7 >"$work/out.txt" 2>"$work/err.txt" || status=$?
((status == 1)) && [[ $(wc -l <"$work/err.txt") == 1 ]] &&
  grep -q 'holds this sweep run with another base Parameters.txt; --force runs every point again' "$work/err.txt" ||
  fail "an edited base: exit $status: $(cat "$work/out.txt" "$work/err.txt")"
(($(calls "$out") == 6)) || fail "an edited base ran points"
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 3 --force -- --seed 7 >"$work/run.txt" 2>&1 ||
  fail "--force: $(cat "$work/run.txt")"
(($(calls "$out") == 12)) && grep -q '6 points in 6 tasks, 6 to run' "$work/run.txt" ||
  fail "--force ran $(($(calls "$out") - 6)) points again: $(cat "$work/run.txt")"
grep -qx 'alpha=0.3' "$out/runs/5/Parameters.txt" || fail "--force kept the old base: $(cat "$out/runs/5/Parameters.txt")"
diff "$work/expected.csv" "$out/sweep.csv" || fail "sweep.csv after --force"
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 3 -- --seed 7 >"$work/run.txt" 2>&1 || fail "after --force: $(cat "$work/run.txt")"
(($(calls "$out") == 12)) || fail "the sweep rerun after --force ran points again"

echo "== no folder name reaches a shell"
mkdir "$work/names"
printf 'sigma=0.01\n' >"$work/one.txt"
while IFS= read -r name; do
  status=0
  (cd "$work/names" && "$sweep" run "$base" "$work/one.txt" "$name" --jobs 2 >"$work/run.txt" 2>&1) || status=$?
  ((status == 0)) || fail "folder $name: exit $status: $(cat "$work/run.txt")"
  [[ -s "$work/names/$name/runs/0/result.json" ]] || fail "folder $name: no result"
  [[ -z $(find "$work" -name 'pwned*') ]] || fail "folder $name ran a command: $(find "$work" -name 'pwned*')"
done <<'NAMES'
with  two  blanks 
r$(touch pwned1)
r`touch pwned2`
r;touch pwned3;
it's "quoted"
./-leading-dash
$(touch pwned4) `touch pwned5` ; touch pwned6 & echo
NAMES

echo "== failed points rerun only with --retry-failed"
out=$work/failing
status=0
STUB_FAIL_SIGMA=0.02 "$sweep" run "$base" "$work/grid.txt" "$out" >"$work/run.txt" 2>&1 || status=$?
((status == 2)) || fail "a sweep with failed points: exit $status"
grep -q 'runs/2 sigma=0.02 eta=1: exit 2: torvale: the solver stopped with code 3$' "$work/run.txt" ||
  fail "the failed point's line: $(cat "$work/run.txt")"
[[ $(cut -d, -f1,3,4,7,16 "$out/sweep.csv" | sed -n 4,5p) == "$(printf '0.02,2,3,,runs/2\n0.02,2,3,,runs/3')" ]] ||
  fail "failed rows: $(cat "$out/sweep.csv")"
"$sweep" run "$base" "$work/grid.txt" "$out" >"$work/run.txt" 2>&1 || true
(($(calls "$out") == 6)) || fail "failed points ran again without --retry-failed"
# A point that another task holds (a job array left running) is not run twice.
(
  exec 9>>"$out/runs/3/point.lock"
  flock 9
  exec sleep 60
) &
holder=$!
for _ in $(seq 50); do
  flock -n "$out/runs/3/point.lock" true || break
  sleep 0.1
done
status=0
"$sweep" run "$base" "$work/grid.txt" "$out" --retry-failed >"$work/run.txt" 2>&1 || status=$?
kill "$holder"
wait "$holder" 2>/dev/null || true
((status == 2)) && grep -q '^runs/3 sigma=0.02 eta=2: running in another task, not run here$' "$work/run.txt" &&
  (($(wc -l <"$out/runs/3/calls.txt") == 1)) || fail "a point held by another task: exit $status: $(cat "$work/run.txt")"
"$sweep" run "$base" "$work/grid.txt" "$out" --retry-failed >"$work/run.txt" 2>&1 || fail "retry: $(cat "$work/run.txt")"
(($(calls "$out") == 8)) && (($(wc -l <"$out/runs/2/calls.txt") == 2)) || fail "--retry-failed reran $(($(calls "$out") - 6)) points"
same_table "$work/expected.csv" "$out/sweep.csv" || fail "sweep.csv after the retry"

echo "== a killed sweep stops its points and loses no finished one"
# Killed as Ctrl-C or a job control kill does (its process group), or alone:
# then it passes the signal on to GNU parallel, which stops the points.
for how in group alone; do
  out=$work/killed-$how
  marker=$work/hanging-$how
  STUB_HANG_SIGMA=0.04 STUB_HANG_MARKER=$marker setsid "$sweep" run "$base" "$work/grid.txt" "$out" \
    --jobs 6 >"$work/run.txt" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    [[ -s $marker && $(ls "$out"/runs/*/result.json 2>/dev/null | wc -l) -ge 4 ]] && (($(wc -l <"$marker") == 2)) && break
    sleep 0.1
  done
  [[ -s $marker ]] || fail "$how: the hanging point never started: $(cat "$work/run.txt")"
  if [[ $how == group ]]; then kill -TERM -- "-$pid"; else kill -TERM "$pid"; fi
  status=0
  wait "$pid" || status=$?
  [[ $how == group ]] || ((status == 143)) || fail "$how: the killed sweep ended with status $status"
  running() { for p in $(cat "$marker"); do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
  for _ in $(seq 50); do
    running || break
    sleep 0.1
  done
  ! running || fail "$how: a point still runs after the sweep was killed"
  done_before=$(ls "$out"/runs/*/result.json | wc -l)
  ((done_before == 4)) || fail "$how: $done_before points done when the sweep was killed"
  status=0
  "$sweep" collect "$out" >/dev/null 2>&1 || status=$?
  ((status == 2)) || fail "$how: collect of a sweep with points not run: exit $status"
  "$sweep" run "$base" "$work/grid.txt" "$out" >"$work/run.txt" 2>&1 || fail "$how: resume: $(cat "$work/run.txt")"
  grep -q '6 points in 6 tasks, 2 to run' "$work/run.txt" || fail "$how: resume: $(cat "$work/run.txt")"
  same_table "$work/expected.csv" "$out/sweep.csv" || fail "$how: sweep.csv after the resume"
done

echo "== a sweep killed outright leaves no point running and starts none"
out=$work/sigkilled
marker=$work/hanging-sigkilled
: >"$marker"
STUB_HANG_SIGMA=0.01 STUB_HANG_MARKER=$marker "$sweep" run "$base" "$work/grid.txt" "$out" --jobs 2 \
  >"$work/run.txt" 2>&1 &
pid=$!
for _ in $(seq 600); do
  (($(wc -l <"$marker") == 2)) && break
  sleep 0.1
done
(($(wc -l <"$marker") == 2)) || fail "SIGKILL: the hanging points never started: $(cat "$work/run.txt")"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
running() { for p in $(cat "$marker"); do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
for _ in $(seq 100); do
  running || break
  sleep 0.1
done
! running || fail "SIGKILL: a point still runs after the sweep was killed"
sleep 2
(($(calls "$out") == 2)) || fail "SIGKILL: $(($(calls "$out") - 2)) points started after the sweep was killed"
flock -n "$out/sweep.lock" true || fail "SIGKILL: the sweep's folder stays locked"
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 2 >"$work/run.txt" 2>&1 || fail "SIGKILL: resume: $(cat "$work/run.txt")"
grep -q '6 points in 6 tasks, 6 to run' "$work/run.txt" || fail "SIGKILL: resume: $(cat "$work/run.txt")"

echo "== without --seed a rerun gives the same table: each point's seed follows from the folder's"
cp "$out/sweep.csv" "$work/first.csv"
grep -q -- '--seed [0-9]' "$out/runs/3/calls.txt" || fail "no seed for a point: $(cat "$out/runs/3/calls.txt")"
rm -r "$out/runs"
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 2 >"$work/run.txt" 2>&1 || fail "rerun: $(cat "$work/run.txt")"
grep -q '6 points in 6 tasks, 6 to run' "$work/run.txt" || fail "rerun: $(cat "$work/run.txt")"
diff <(cut -d, -f6 --complement "$work/first.csv") <(cut -d, -f6 --complement "$out/sweep.csv") ||
  fail "a rerun without --seed gave another table"
[[ $(cut -d, -f5 "$out/sweep.csv" | sort -u | wc -l) -gt 2 ]] || fail "the points did not get their own seeds"
seed=$(sed -n 's/^ "seed": \([0-9]*\).*/\1/p' "$out/sweep.json")
"$sweep" run "$base" "$work/grid.txt" "$work/reseeded" --seed "$seed" --jobs 2 >"$work/run.txt" 2>&1 ||
  fail "--seed $seed: $(cat "$work/run.txt")"
diff <(cut -d, -f6 --complement "$work/first.csv") <(cut -d, -f6 --complement "$work/reseeded/sweep.csv") ||
  fail "a sweep with the recorded seed gave another table"

echo "== --chain sigma: each point starts from its neighbour's result"
out=$work/chain
status=0
STUB_FAIL_SIGMA=0.02 STUB_NO_THREADS=1 "$sweep" run "$base" "$work/grid.txt" "$out" --chain sigma \
  --start perturbation >"$work/run.txt" 2>&1 || status=$?
((status == 2)) || fail "chain: exit $status: $(cat "$work/run.txt")"
# Chains are eta=1: runs 0, 2, 4 and eta=2: runs 1, 3, 5; sigma=0.02 fails, so 0.04 starts from 0.01;
# the first of each chain starts where --start says.
for want in "0 perturbation" "2 ../0/result.json" "4 ../0/result.json" "1 perturbation" "5 ../1/result.json"; do
  set -- $want
  [[ $(cat "$out/runs/$1/calls.txt") =~ ^"--batch --start $2 --json result.json --seed "[0-9]+$ ]] ||
    fail "chain point $1: $(cat "$out/runs/$1/calls.txt")"
done
grep -q '6 points in 2 chains' "$work/run.txt" || fail "chain tasks: $(cat "$work/run.txt")"

echo "== the sweep does not follow a link out of its folder"
out="$work/grid run"
mkdir -p "$work/elsewhere"
rm -r "$out/runs/5"
ln -s "$work/elsewhere" "$out/runs/5"
status=0
"$sweep" run "$base" "$work/grid.txt" "$out" --jobs 3 -- --seed 7 >/dev/null 2>"$work/err.txt" || status=$?
((status == 1)) && grep -q 'runs/5: exists and is not a folder' "$work/err.txt" || fail "a linked run folder: exit $status: $(cat "$work/err.txt")"
[[ -z $(ls "$work/elsewhere") ]] || fail "wrote through the link: $(ls "$work/elsewhere")"

[[ -z $(ls -A "$work/home") ]] || fail "the sweep wrote into the home folder: $(ls -A "$work/home")"
echo "sweep end-to-end test (stand-in torvale): passed"
