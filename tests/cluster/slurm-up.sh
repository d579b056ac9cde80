#!/usr/bin/env bash
# Starts a single-node Slurm cluster on localhost, everything under DIR:
#   bash tests/cluster/slurm-up.sh DIR
# DIR/env then holds the exports that point Slurm's commands at it
# (SLURM_CONF); tests/cluster/slurm-down.sh DIR stops it again. Needs root
# (slurmd starts the jobs); scripts/deps.sh installs munge and Slurm from Debian.
# No cgroups: processes are tracked through /proc and tasks are not bound.
set -euo pipefail
dir=${1:?usage: slurm-up.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../../scripts/deps.sh"
if ((EUID != 0)); then
  echo "slurm-up: the test cluster needs root (slurmd starts the jobs)" >&2
  exit 77
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
chmod 0700 "$dir"
mkdir -p "$dir"/{munge,state,spool,log}
chmod 0700 "$dir"/munge

# A free TCP port on the loopback address: nothing answers a connection to it.
free_port() {
  local p
  for _ in $(seq 200); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  echo "slurm-up: no free port found" >&2
  return 1
}

# Every daemon carries this variable, so slurm-down.sh can find the processes
# of this cluster (slurmstepd included) and only those.
export TORVALE_TEST_CLUSTER=$dir

# Munge with its own key and socket.
dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$dir/munge/munge.key"
munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
  --seed-file="$dir/munge/munged.seed"

host=$(uname -n)
host=${host%%.*}
# The node as slurmd sees it: its real CPU count, sockets, cores and memory.
node=$(slurmd -C | head -n1 | sed "s/^NodeName=[^ ]*/NodeName=$host NodeAddr=127.0.0.1/")
ctld_port=$(free_port)
slurmd_port=$(free_port)
while [[ $slurmd_port == "$ctld_port" ]]; do slurmd_port=$(free_port); done

cat >"$dir/slurm.conf" <<CONF
ClusterName=torvaletest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MaxArraySize=100001
InactiveLimit=0
KillWait=5
MinJobAge=5
$node State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
echo "export SLURM_CONF=$dir/slurm.conf" >"$dir/env"
export SLURM_CONF=$dir/slurm.conf

slurmctld -i
slurmd

# Ready when the node is idle (give it up to a minute).
for _ in $(seq 120); do
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null || true)
  if [[ $state == idle ]]; then
    echo "slurm-up: node $host idle ($(sinfo -h -n "$host" -o %c) CPUs), SLURM_CONF=$SLURM_CONF"
    exit 0
  fi
  sleep 0.5
done
echo "slurm-up: the node did not become idle (state '${state:-none}'); logs in $dir/log" >&2
tail -n 20 "$dir"/log/*.log >&2 || true
exit 1
