#!/usr/bin/env bash
# Runs a command against a fresh single-node Slurm cluster on localhost and
# stops the cluster afterwards, also when the command fails or is interrupted:
#   bash tests/cluster/with-slurm.sh COMMAND [ARGS...]
# The command sees SLURM_CONF. Exit status 77 (skip) when not root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/torvale-slurm.XXXXXX")
cleanup() {
  bash "$here/slurm-down.sh" "$dir" || status=1
  if ((status != 0)) && [[ -d $dir/log ]]; then
    echo "== cluster logs" >&2
    tail -n 30 "$dir"/log/*.log "$dir"/munge/munged.log >&2 2>/dev/null || true
  fi
  rm -rf "$dir"
  exit "$status"
}
status=0
trap 'status=$?; cleanup' EXIT
trap 'exit 130' INT TERM
bash "$here/slurm-up.sh" "$dir" || { status=$?; exit "$status"; }
export SLURM_CONF=$dir/slurm.conf
"$@" || status=$?
exit "$status"
