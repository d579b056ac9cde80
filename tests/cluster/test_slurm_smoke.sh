#!/usr/bin/env bash
# The test cluster runs a job array as a cluster would: every task of
# --array=0-5%2 runs once with its --cpus-per-task, never more than two at a
# time, and sbatch --wait returns only after the last task, with a failing
# task's status. Run through with-slurm.sh, which starts and stops the cluster.
set -euo pipefail
: "${SLURM_CONF:?run through tests/cluster/with-slurm.sh}"
work=$(mktemp -d "${TMPDIR:-/tmp}/torvale-slurm-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/task.sh" <<'TASK'
#!/usr/bin/env bash
out=$1/task-$SLURM_ARRAY_TASK_ID
echo "start $(date +%s.%N) cpus ${SLURM_CPUS_PER_TASK:-none} job $SLURM_ARRAY_JOB_ID" >"$out"
sleep 1
echo "end $(date +%s.%N)" >>"$out"
TASK
sbatch --wait --quiet --array=0-5%2 --cpus-per-task=2 --output=/dev/null \
  "$work/task.sh" "$work" || fail "sbatch --wait returned $?"

for i in 0 1 2 3 4 5; do
  [[ -f $work/task-$i ]] || fail "task $i did not run"
  grep -q '^end ' "$work/task-$i" || fail "task $i had not ended when sbatch --wait returned"
  grep -q ' cpus 2 ' "$work/task-$i" || fail "task $i: $(head -n1 "$work/task-$i")"
done
[[ $(ls "$work" | grep -c '^task-') == 6 ]] || fail "tasks beyond the array ran"
# Most tasks running at one instant, from the intervals the tasks recorded.
most=$(awk '/^start/ {print $2, 1} /^end/ {print $2, -1}' "$work"/task-* | sort -g |
  awk '{n += $2; if (n > m) m = n} END {print m}')
((most <= 2)) || fail "$most tasks ran at once under %2"
((most == 2)) || fail "the array never ran two tasks at once (the node has room for them)"

# A failing task makes sbatch --wait fail.
status=0
sbatch --wait --quiet --array=0-2 --output=/dev/null \
  --wrap 'exit $((SLURM_ARRAY_TASK_ID == 1 ? 3 : 0))' || status=$?
((status != 0)) || fail "sbatch --wait returned 0 although task 1 failed"
echo "slurm smoke test: 6 tasks, at most $most at once, failing task status $status"
