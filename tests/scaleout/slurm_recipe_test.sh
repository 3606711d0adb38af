#!/usr/bin/env bash
# The README's Slurm recipe ("A Slurm array job" in "More than one machine"), submitted as
# printed but for the archive's path, to a one-machine Slurm cluster this test starts from
# Debian's slurm-wlm and munge entirely under a temporary folder: its own munge key and
# socket, its own slurm.conf (SLURM_CONF) with ports the kernel chose free, state, spool, logs
# and PID files. It waits through squeue for the array and the galleries-page step, checks
# the tree against one --tree run byte for byte, stops every daemon ("scontrol shutdown", then
# munged by its PID, then anything of the test still running) also after a failure, and
# checks that nothing is left behind.
# Usage: slurm_recipe_test.sh PIXELQUARRY_CLI README.md PHOTO_A PHOTO_B
# Exit status 0 passed, 1 failed, 77 skipped (a facility this machine cannot have).
# PQ_TEST_NO_CGROUP=1 takes the way of a machine without a cgroup file system.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
source "$here/common.sh"  # reads the arguments
need_root_and_tools \
  "slurmd must run as root to start jobs; run the slow tests as root" \
  munged munge slurmctld slurmd sbatch squeue scontrol python3

make_work pq-slurm-test
export SLURM_CONF=$work/slurm.conf
daemons=()
munged_pid=
cgroup_mounts=$(mounts_at /sys/fs/cgroup)

cleanup() {
  local status=$? pid left=0
  exec >&3 2>&4  # a signal may come while a step's output goes to a file of $work
  if [ -f "$SLURM_CONF" ] && [ ${#daemons[@]} -gt 0 ]; then
    scontrol shutdown >/dev/null 2>&1
    for _ in $(seq 100); do
      left=0
      for pid in "${daemons[@]}"; do alive "$pid" && left=1; done
      [ $left -eq 0 ] && break
      sleep 0.1
    done
    left=0
  fi
  # Job steps and jobs that outlived their daemons, and daemons that did not stop.
  stop_marked "$marker" "$munged_pid"
  for pid in "${daemons[@]}"; do stop_tree "$pid"; done
  [ -n "$munged_pid" ] && stop_tree "$munged_pid"
  stop_marked "$marker"
  local processes
  processes=$(processes_in "$work" "$marker")
  rm -rf "$work"
  for pid in "${daemons[@]}" $munged_pid; do
    alive "$pid" && { echo "left behind: daemon $pid"; left=1; }
  done
  [ -n "$processes" ] && { echo "left behind: $processes"; left=1; }
  [ -e "$work" ] && { echo "left behind: $work"; left=1; }
  [ "$(mounts_at /sys/fs/cgroup)" = "$cgroup_mounts" ] ||
    { echo "left behind: mounts at /sys/fs/cgroup: $(mounts_at /sys/fs/cgroup | paste -sd' ')"; left=1; }
  [ -z "$(mounts_at "$work")" ] || { echo "left behind: mounts in $work"; left=1; }
  [ $left -eq 0 ] && echo "nothing left behind: munged, slurmctld, slurmd, job steps, mounts, $work"
  if [ $status -eq 0 ] && [ $left -ne 0 ]; then status=1; fi
  exit $status
}
trap_cleanup

# --- the cluster --------------------------------------------------------------------------
# munged refuses a socket folder others may write to; 755 lets the clients reach it.
mkdir -m 755 "$work/munge" "$work/state" "$work/spool" "$work/spool/localhost" "$work/bin" \
  "$work/jobs"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 600 "$work/munge/munge.key"
socket=$work/munge/munge.socket
setsid munged --foreground --socket="$socket" --key-file="$work/munge/munge.key" \
  --log-file="$work/munge/munged.log" --pid-file="$work/munge/munged.pid" \
  --seed-file="$work/munge/munged.seed" >"$work/munged.out" 2>&1 &
munged_pid=$!
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
munge -S "$socket" -n | unmunge -S "$socket" >/dev/null ||
  { echo "munged does not answer:"; cat "$work/munged.out"; exit 1; }

# Ports the kernel reports free now; a run beside this one is given others. Between this
# choice and the daemons' start another program could take one: the daemon then fails to
# start and the test says so.
ctld_port=$(free_port 127.0.0.1)
slurmd_port=$(free_port 127.0.0.1)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port 127.0.0.1); done
cat >"$SLURM_CONF" <<CONF
ClusterName=pqtest
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool/%n
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# A failed task cancels the step that depends on it instead of leaving it pending.
DependencyParameters=kill_invalid_depend
# The recipe asks 8 CPUs a task: the node is declared with room for all four tasks at once,
# whatever this machine has.
SlurmdParameters=config_overrides
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=32 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
started=$(date +%s.%N)
setsid slurmctld -D -i >"$work/slurmctld.log" 2>&1 &
daemons+=($!)
# slurmd 22.05 starts its cgroup plugin whatever ProctrackType says, and fails where no
# cgroup file system is mounted (a chroot): there it runs in a mount namespace of its own,
# which ends with it, holding a tmpfs with the named hierarchy the plugin looks for (no
# controller, so no limit is set on anything).
in_cgroup_namespace=()
if ! mountpoint -q /sys/fs/cgroup || [ -n "${PQ_TEST_NO_CGROUP:-}" ]; then
  echo "no cgroup file system at /sys/fs/cgroup: slurmd runs in a mount namespace with one of its own"
  # The mounts are made private first, so that nothing made here reaches the machine's own
  # (where / is no mount point, as in a chroot, unshare cannot make them private itself).
  in_cgroup_namespace=(unshare --mount --propagation unchanged
    sh -c 'mount --make-rprivate /sys && mount -t tmpfs -o mode=755 cgroup /sys/fs/cgroup &&
      mkdir /sys/fs/cgroup/systemd &&
      mount -t cgroup -o none,name=systemd cgroup /sys/fs/cgroup/systemd && exec "$@"' sh)
fi
setsid "${in_cgroup_namespace[@]}" slurmd -D -N localhost >"$work/slurmd.log" 2>&1 &
daemons+=($!)
for _ in $(seq 100); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %t 2>/dev/null)" = idle ] ||
  { echo "the cluster did not come up:"; tail -n 20 "$work/slurmctld.log" "$work/slurmd.log"; exit 1; }
echo "cluster up in $(python3 -c "import sys; print(round($(date +%s.%N) - $started, 1))") s (slurmctld port $ctld_port, slurmd port $slurmd_port)"

# --- the recipe ---------------------------------------------------------------------------
recipe=$(readme_block "$readme" "A Slurm array job")
[ -n "$recipe" ] || { echo "no recipe under 'A Slurm array job' in $readme"; exit 1; }
[[ $recipe == *"sbatch --parsable --array=0-3 "* && $recipe == *'--shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT'* &&
   $recipe == *"--dependency=afterok:"* ]] || { echo "not the array job and its last step: $recipe"; exit 1; }
recipe=$(replace_all "$recipe" /srv/archive "$work/spread/archive")

ln -s "$cli" "$work/bin/pixelquarry-cli"
make_archives

# The jobs take the submitting shell's environment, and with it the program on the PATH.
submitted=$(date +%s.%N)
(cd "$work/jobs" && PATH="$work/bin:$PATH" exec bash -c "$recipe") >"$work/submit.out" 2>&1 &
wait $! || { fail "the recipe's submission failed: $(cat "$work/submit.out")"; exit 1; }
jobs=$(squeue -h -o %i | sort -u | paste -sd' ')
echo "submitted: $(cat "$work/submit.out"); in the queue: $jobs"
for _ in $(seq 1200); do
  [ -z "$(squeue -h 2>/dev/null)" ] && break
  sleep 0.1 & wait $!
done
[ -z "$(squeue -h)" ] && echo "the queue emptied $(python3 -c "print(round($(date +%s.%N) - $submitted, 1))") s after submission" ||
  { fail "the queue did not empty in 120 s: $(squeue)"; exit 1; }

# Every job ended well: the four tasks and the galleries page's step, which waited for them.
states=$(scontrol -o show job 2>/dev/null | grep -oE 'JobId=[0-9]+ (ArrayJobId=[0-9]+ ArrayTaskId=[0-9]+ )?|JobState=[A-Z_]+' | paste -sd' ')
count=$(grep -o 'JobState=COMPLETED' <<<"$states" | wc -l)
[ "$count" -eq 5 ] || fail "not 4 tasks and 1 step completed: $states"
grep -q 'JobState=[A-Z]' <<<"$states" && ! grep -qE 'JobState=(FAILED|CANCELLED|TIMEOUT|NODE_FAIL)' <<<"$states" ||
  fail "jobs that did not end well: $states"
for out in "$work"/jobs/slurm-*.out; do
  [ -s "$out" ] && fail "$(basename "$out") is not empty: $(cat "$out")"
done
ls "$work"/jobs/slurm-*_[0-3].out >/dev/null 2>&1 || fail "no output of the array's tasks in $work/jobs"

same_files "$work/single/archive" "$work/spread/archive" || fail "the tree is not that of one --tree run"
check_galleries

finish "the array job and its last step give the files of one --tree run"
