#!/usr/bin/env bash
# Stops the test cluster that slurm-up.sh started in DIR: cancels its jobs,
# stops slurmd, slurmctld and munged, and ends any process left of it.
set -uo pipefail
dir=${1:?usage: slurm-down.sh DIR}
[[ -d $dir ]] || exit 0
dir=$(cd "$dir" && pwd)
export SLURM_CONF=$dir/slurm.conf

# The processes of this cluster: those whose environment names its folder.
cluster_pids() {
  local env p
  for env in /proc/[0-9]*/environ; do
    p=${env#/proc/}
    p=${p%/environ}
    if { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qxF "TORVALE_TEST_CLUSTER=$dir"; then
      echo "$p"
    fi
  done
}

if [[ -f $dir/slurmctld.pid ]] && kill -0 "$(cat "$dir/slurmctld.pid")" 2>/dev/null; then
  scancel --quiet --full --user=root 2>/dev/null || true
  for _ in $(seq 40); do
    [[ -z $(squeue -h 2>/dev/null) ]] && break
    sleep 0.25
  done
fi
stop() {  # SIGTERM, then SIGKILL after five seconds
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}
for f in slurmd.pid slurmctld.pid munge/munged.pid; do
  [[ -f $dir/$f ]] && stop "$(cat "$dir/$f")"
done
for pid in $(cluster_pids); do
  [[ $pid == "$$" ]] || stop "$pid"
done
left=$(cluster_pids | grep -vx "$$" || true)
if [[ -n $left ]]; then
  echo "slurm-down: processes still running: $left" >&2
  exit 1
fi
exit 0
