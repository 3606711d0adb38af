#!/usr/bin/env bash
# The README's GNU parallel recipe over ssh ("GNU parallel over ssh" in "More than one
# machine"), run as printed but for the ssh command and the host list, against two real
# OpenSSH servers this test starts: each in a network namespace of its own with only its
# loopback (reached through "ProxyCommand ip netns exec NAME nc 127.0.0.1 22"), or, where
# namespaces cannot be made, on 127.0.0.2 and 127.0.0.3 at ports of their own. The host keys
# and the client key are made here; every server, session and remote command is stopped at
# the end, also after a failure, and the test checks that nothing is left behind.
# Usage: ssh_recipe_test.sh PIXELQUARRY_CLI README.md PHOTO_A PHOTO_B
# Exit status 0 passed, 1 failed, 77 skipped (a facility this machine cannot have).
# PQ_TEST_NO_NETNS=1 takes the addresses' way where namespaces could be made.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
source "$here/common.sh"  # reads the arguments
need_root_and_tools \
  "sshd's privilege separation needs root (/run/sshd, a login of another session); run the slow tests as root" \
  /usr/sbin/sshd ssh ssh-keygen nc parallel ip

make_work pq-ssh-test
namespaces=()
servers=()
# What /run held before any run of these tests (a run beside this one may have made them).
had_run_sshd=1 had_run_netns=1

# Everything this test started or made, stopped and removed, then checked to be gone.
cleanup() {
  local status=$? pid ns left=0
  exec >&3 2>&4  # a signal may come while a step's output goes to a file of $work
  # The remote commands first, while their sessions still stand, then the servers.
  stop_marked "$marker"
  for pid in "${servers[@]}"; do stop_tree "$pid"; done
  stop_marked "$marker"
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  leave_registry
  local processes
  processes=$(processes_in "$work" "$marker")
  rm -rf "$work"
  for pid in "${servers[@]}"; do alive "$pid" && { echo "left behind: server $pid"; left=1; }; done
  [ -n "$processes" ] && { echo "left behind: $processes"; left=1; }
  for ns in "${namespaces[@]}"; do
    ip netns list | grep -qw -- "$ns" && { echo "left behind: namespace $ns"; left=1; }
  done
  if ! others_in_registry; then
    [ -e "$registry" ] && { echo "left behind: $registry"; left=1; }
    [ $had_run_sshd -eq 0 ] && [ -e /run/sshd ] && { echo "left behind: /run/sshd"; left=1; }
    [ $had_run_netns -eq 0 ] && [ -e /run/netns ] && { echo "left behind: /run/netns"; left=1; }
  fi
  [ -e "$work" ] && { echo "left behind: $work"; left=1; }
  [ -z "$(mounts_at /run/netns | grep -F "/pq-ssh-$$-")" ] || { echo "left behind: namespace mounts"; left=1; }
  [ $left -eq 0 ] && echo "nothing left behind: servers, sessions, namespaces, mounts, /run/sshd, $work"
  if [ $status -eq 0 ] && [ $left -ne 0 ]; then status=1; fi
  exit $status
}
trap_cleanup

# --- the two servers -------------------------------------------------------------------
join_registry
[ -e "$registry/made-run-sshd" ] && had_run_sshd=0
[ -e "$registry/made-run-netns" ] && had_run_netns=0
ssh-keygen -q -t ed25519 -N '' -C pixelquarry-test-client -f "$work/client_key" || exit 1
: >"$work/known_hosts"
mkdir -p "$work/bin" "$work/remote-tmp"
ln -s "$cli" "$work/bin/pixelquarry-cli"
user=$(id -un)
# A namespace of one's own per server where they can be made and entered; a chroot, for one,
# lets `ip netns add` make them but not `ip netns exec` enter them.
where=namespaces why=
[ -n "${PQ_TEST_NO_NETNS:-}" ] && where=addresses why="PQ_TEST_NO_NETNS is set"
for n in 1 2; do
  [ $where = namespaces ] || break
  ns="pq-ssh-$$-$n"
  ip netns add "$ns" 2>"$work/netns.err" || { where=addresses why=$(cat "$work/netns.err"); break; }
  namespaces+=("$ns")
  ip netns exec "$ns" ip link set lo up 2>"$work/netns.err" ||
    { where=addresses why="ip netns exec: $(cat "$work/netns.err")"; }
done
if [ $where = addresses ]; then
  for ns in "${namespaces[@]}"; do ip netns del "$ns"; done
fi
if [ $where = namespaces ]; then
  echo "servers: in network namespaces ${namespaces[*]}, each on its own 127.0.0.1:22"
else
  echo "servers: on 127.0.0.2 and 127.0.0.3, no network namespaces ($why)"
fi

for n in 1 2; do
  ssh-keygen -q -t ed25519 -N '' -C "node$n" -f "$work/host$n" || exit 1
  if [ $where = namespaces ]; then
    address=127.0.0.1 port=22
    proxy="ProxyCommand ip netns exec ${namespaces[n - 1]} nc 127.0.0.1 22"
    run=(ip netns exec "${namespaces[n - 1]}")
  else
    address=127.0.0.$((n + 1)) port=$(free_port 127.0.0.$((n + 1)))
    proxy="HostName $address
  Port $port"
    run=()
  fi
  cat >"$work/sshd$n.conf" <<CONF
ListenAddress $address:$port
HostKey $work/host$n
AuthorizedKeysFile $work/client_key.pub
# The keys live under the temporary folder, whose owner and modes sshd would refuse.
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
AllowUsers $user
PidFile none
# GNU parallel opens a session per job slot, as many as the machine has cores.
MaxStartups 200
MaxSessions 200
Subsystem sftp internal-sftp
# The remote machines have pixelquarry-cli installed: here, the one just built.
# The mark of this test's processes, and a temporary folder for GNU parallel's job files.
SetEnv PATH=$work/bin:/usr/local/bin:/usr/bin:/bin $marker TMPDIR=$work/remote-tmp
LogLevel INFO
CONF
  printf '%s %s\n' "node$n" "$(cut -d' ' -f1,2 "$work/host$n.pub")" >>"$work/known_hosts"
  cat >>"$work/ssh_config" <<CONF
Host node$n
  $proxy
  HostKeyAlias node$n
CONF
  # sshd -D stays in front, so its PID is the one started here; setsid gives it a session of
  # its own, whose group the clean-up ends.
  setsid "${run[@]}" /usr/sbin/sshd -D -e -f "$work/sshd$n.conf" 2>>"$work/sshd$n.log" &
  servers+=($!)
done
cat >>"$work/ssh_config" <<CONF
Host *
  User $user
  IdentityFile $work/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
CONF
ssh_command="ssh -F $work/ssh_config"

for n in 1 2; do
  for _ in $(seq 50); do
    $ssh_command "node$n" true 2>/dev/null && break
    sleep 0.1
  done
  out=$($ssh_command "node$n" 'echo "$PATH"; command -v pixelquarry-cli' 2>&1) ||
    { echo "node$n cannot be reached: $out"; cat "$work/sshd$n.log"; exit 1; }
  [ "$(tail -n 1 <<<"$out")" = "$work/bin/pixelquarry-cli" ] ||
    { echo "node$n does not find pixelquarry-cli: $out"; exit 1; }
done
echo "both servers answer with their host keys"

# --- the recipe -------------------------------------------------------------------------
recipe=$(readme_block "$readme" "Over ssh on several machines")
[ -n "$recipe" ] || { echo "no recipe under 'Over ssh on several machines' in $readme"; exit 1; }
last_step=$(tail -n 1 <<<"$recipe")
jobs=$(head -n -1 <<<"$recipe")
[ "$last_step" = "pixelquarry-cli --quiet --tree --update /srv/archive" ] ||
  { echo "the recipe's last step is not the --update run: $last_step"; exit 1; }
[[ $jobs == *"parallel -0 -S :,node1,node2 "* ]] ||
  { echo "the recipe's host list is not ':,node1,node2': $jobs"; exit 1; }
# Only the ssh command goes in; the host list names the two servers already.
jobs=$(replace_all "$jobs" "parallel -0 " "parallel -0 --ssh \"\$PQ_SSH\" ")
jobs=$(replace_all "$jobs" /srv/archive '"$PQ_ARCHIVE"')
last_step=$(replace_all "$last_step" /srv/archive '"$PQ_ARCHIVE"')

mkdir -p "$work/home" "$work/jobs"
make_archives

# This machine's side of the recipe, with a home of its own for parallel's files. Waited for
# in the background, so that a signal to the test runs the clean-up at once.
run_recipe() {
  (cd "$work/jobs" && exec env HOME="$work/home" PATH="$work/bin:$PATH" PQ_SSH="$ssh_command" \
     PQ_ARCHIVE="$work/spread/archive" timeout 300 bash -c "$1") &
  local job=$!
  servers+=($job)
  wait $job
}
run_recipe "$jobs" >"$work/jobs.out" 2>"$work/jobs.err"
status=$?
[ $status -eq 0 ] || fail "the jobs ended with status $status: $(cat "$work/jobs.err")"
# The remote side runs through root's login shell, whose own start-up files are the machine's,
# not the recipe's: a ~/.bashrc that sets up pyenv, say, races its rehash between parallel
# sessions and says so on stderr. Those lines are shown and not counted; anything else is.
grep -E '^pyenv: |/\.pyenv/' "$work/jobs.err" | sed 's/^/not the recipe'"'"'s (login shell start-up): /'
grep -v -E '^pyenv: |/\.pyenv/' "$work/jobs.err" >"$work/jobs.recipe.err" || true
[ -s "$work/jobs.recipe.err" ] && fail "the jobs wrote on stderr: $(cat "$work/jobs.recipe.err")"

# The job log: one job per folder (the 22 photo folders, the archive and "year 2020"), every
# one ended well, and both servers ran some.
log=$work/jobs/galleries.log
jobs_run=$(tail -n +2 "$log" | wc -l)
[ "$jobs_run" -eq 24 ] || fail "$jobs_run jobs in the log, not 24"
bad=$(tail -n +2 "$log" | awk -F'\t' '$7 != 0 || $8 != 0')
[ -z "$bad" ] || fail "jobs that did not end well: $bad"
for host in node1 node2; do
  count=$(tail -n +2 "$log" | awk -F'\t' -v host=$host '$2 == host' | wc -l)
  echo "$host ran $count jobs"
  [ "$count" -gt 0 ] || fail "$host ran no job"
done

# Every folder's gallery, the hostile names whole, as one --tree run made them (the page
# comes with the last step).
mkdir "$work/expected"
cp -a "$work/single/archive" "$work/expected/"
rm "$work/expected/archive/galleries.html"
same_files "$work/expected/archive" "$work/spread/archive" || fail "the jobs' galleries are not those of one --tree run"
check_galleries

# The last step redoes nothing and adds the galleries page.
find "$work/spread/archive" -type f -printf '%i %T@ %p\0' | sort -z >"$work/before"
run_recipe "$last_step" || fail "the last step ended with status $?"
find "$work/spread/archive" -type f ! -name galleries.html -printf '%i %T@ %p\0' | sort -z >"$work/after"
cmp -s "$work/before" "$work/after" || fail "the last step replaced or wrote files of the jobs"
same_files "$work/single/archive" "$work/spread/archive" || fail "the end result is not that of one --tree run"

finish "the recipe over two OpenSSH servers gives the files of one --tree run"
