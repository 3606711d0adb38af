# Shared by the scale-out tests (sourced, never run): the README's recipes, the archive they
# run over, and stopping what a test started, whatever it left running.

# Both tests take the same arguments: PIXELQUARRY_CLI README.md PHOTO_A PHOTO_B.
set -uo pipefail
cli=$1 readme=$2 photo_a=$3 photo_b=$4
export LC_ALL=C

# A test skips (status 77) for a facility this machine cannot have, and counts the checks
# that failed so that one run shows them all.
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
failures=0

# Skips with $1 as the reason unless the test runs as root, then skips unless every tool
# named after it is on the PATH.
need_root_and_tools() {
  local why=$1 tool
  shift
  [ "$(id -u)" -eq 0 ] || skip "$why"
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool is missing: bash scripts/install-deps.sh test-all"
  done
}

# Makes the test's folder, $work, below /tmp with names starting $1, and the mark every
# process of the test carries in its environment ($marker), so that the clean-up finds them.
make_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  chmod 755 "$work"
  marker=PQ_TEST_RUN=$work
  export PQ_TEST_RUN=$work
}

# Runs the test's function cleanup at its end, however it ends; the clean-up writes to the
# test's own output (3 and 4) whatever a step had redirected when a signal came.
trap_cleanup() {
  exec 3>&1 4>&2
  trap cleanup EXIT
  trap 'exit 1' INT TERM HUP
}

# The same archive at $work/single/archive and $work/spread/archive (see make_archive), the
# first made into galleries by one --tree run of $cli, the second left for the recipe.
make_archives() {
  mkdir -p "$work/single" "$work/spread"
  make_archive "$work/single/archive" "$photo_a" "$photo_b"
  make_archive "$work/spread/archive" "$photo_a" "$photo_b"
  "$cli" --quiet --tree "$work/single/archive" || fail "one --tree run ended with status $?"
}

# A check that every photo folder of $work/spread/archive has its gallery.
check_galleries() {
  local name folder
  for name in "${hostile_names[@]}"; do
    for folder in "$work/spread/archive/$name" "$work/spread/archive/year 2020/$name"; do
      [ -f "$folder/index.html" ] || fail "no gallery in $(printf '%q' "$folder")"
    done
  done
}

# The test's end: status 1 if a check failed, else "passed: $1".
finish() {
  [ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
  echo "passed: $1"
}

# Prints the indented block that follows the first line of README.md starting with $2 (the
# block's lines without their four spaces of indentation).
readme_block() {
  awk -v heading="$2" '
    !found && index($0, heading) == 1 { found = 1; next }
    found && !inblock && /^    / { inblock = 1 }
    inblock && !/^    / { exit }
    inblock { print substr($0, 5) }
  ' "$1"
}

# Every string "$2" in $1 replaced by "$3" (no pattern: the text as it is).
replace_all() {
  local text=$1 from=$2 to=$3 out=
  while [[ $text == *"$from"* ]]; do
    out+=${text%%"$from"*}$to
    text=${text#*"$from"}
  done
  printf '%s' "$out$text"
}

# The folder names no job runner may cut or change: spaces, quotes, `$`, backquotes,
# backslashes, a newline, bytes outside UTF-8, GNU parallel's own replacement strings.
hostile_names=("with space" " leading and trailing " "it's \"quoted\"" "\$HOME and \`id\` \$(id)"
               'back\slash\n' $'new\nline' $'caf\xC3\xA9' $'\xFF\xFE not UTF-8'
               "semi;colon&amp|" "star * and ?" "{1} {}")

# An archive below $1 of the hostile names, each beside "year 2020" and inside it, with two
# photographs each (22 photo folders), the photographs copied from $2 and $3.
make_archive() {
  local root=$1 name folder
  for name in "${hostile_names[@]}"; do
    for folder in "$root/$name" "$root/year 2020/$name"; do
      mkdir -p "$folder"
      cp "$2" "$folder/a photo.jpg"
      cp "$3" "$folder/b.jpg"
    done
  done
}

# The processes below $1 (children, theirs, ...), one per line.
descendants() {
  local -A children=()
  local stat pid rest ppid
  for stat in /proc/[0-9]*/stat; do
    read -r rest 2>/dev/null <"$stat" || continue
    pid=${rest%% *}
    rest=${rest##*) }  # past the command's name, which may hold blanks
    ppid=$(cut -d' ' -f2 <<<"$rest")
    children[$ppid]+=" $pid"
  done
  local -a queue=("$1")
  while ((${#queue[@]})); do
    local parent=${queue[0]}
    queue=("${queue[@]:1}")
    for pid in ${children[$parent]:-}; do
      echo "$pid"
      queue+=("$pid")
    done
  done
}

# The process group of process $1, or nothing once it is gone.
group_of() {
  local rest
  read -r rest 2>/dev/null <"/proc/$1/stat" || return 0
  rest=${rest##*) }
  cut -d' ' -f3 <<<"$rest"
}

# Whether process $1 is still there (a zombie, waiting for its parent, is not).
alive() {
  local rest
  read -r rest 2>/dev/null <"/proc/$1/stat" || return 1
  rest=${rest##*) }
  [ "${rest%% *}" != Z ]
}

# Stops process $1 and everything below it: each of their process groups (a server's
# sessions and the commands run in them have groups of their own) gets SIGTERM, then
# SIGKILL after two seconds for what is still there. Only the test's own processes: $1 is
# one the test started.
stop_tree() {
  local top=$1 pid group
  [ -d "/proc/$top" ] || return 0
  local -a all=("$top")
  mapfile -t -O 1 all < <(descendants "$top")
  local -A groups=()
  for pid in "${all[@]}"; do
    group=$(group_of "$pid")
    [ -n "$group" ] && [ "$group" != "$(group_of $$)" ] && groups[$group]=1
  done
  for group in "${!groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
  kill -TERM "${all[@]}" 2>/dev/null
  for _ in $(seq 20); do
    local left=0
    for pid in "${all[@]}"; do alive "$pid" && left=1; done
    [ $left -eq 0 ] && break
    sleep 0.1
  done
  for group in "${!groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null; done
  kill -KILL "${all[@]}" 2>/dev/null
  wait "$top" 2>/dev/null
  return 0
}

# Stops every process that carries "$1" in its environment, by process group: what a test
# started where its parent may be gone (a remote command whose session was cut is handed to
# init, out of reach of stop_tree).
# A process group named in $2 is left alone.
stop_marked() {
  local dir pid group
  local -A groups=()
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = $$ ] && continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF -- "$1" || continue
    group=$(group_of "$pid")
    [ -n "$group" ] && [ "$group" != "$(group_of $$)" ] && [ "$group" != "${2:-}" ] &&
      groups[$group]=1
  done
  for group in "${!groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
  ((${#groups[@]})) && sleep 1
  for group in "${!groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null; done
  return 0
}

# A port no one listens on at address $1 now, chosen by the kernel, which hands a run beside
# this one another.
free_port() {
  python3 -c 'import socket, sys; s = socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "$1"
}

# Prints every process whose command line or working folder lies in folder $1, or whose
# environment holds "$2".
processes_in() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = $$ ] && continue
    if tr '\0' ' ' 2>/dev/null <"$dir/cmdline" | grep -qF -- "$1" ||
       [[ $(readlink "$dir/cwd" 2>/dev/null) == "$1"* ]] ||
       { [ -n "${2:-}" ] && tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF -- "$2"; }; then
      echo "$pid $(tr '\0' ' ' 2>/dev/null <"$dir/cmdline")"
    fi
  done
}

# The files of tree $1 with their bytes, for comparing two trees whatever their names hold:
# "diff -r" prints names with a newline ambiguously, this compares them exactly.
same_files() {
  local a=$1 b=$2
  cmp -s <(cd "$a" && find . -type f -print0 | sort -z) <(cd "$b" && find . -type f -print0 | sort -z) ||
    { echo "the trees hold different files (first lines):"; diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) | head -n 20; return 1; }
  local file
  while IFS= read -r -d '' file; do
    cmp -s "$a/$file" "$b/$file" || { echo "differs: $file"; return 1; }
  done < <(cd "$a" && find . -type f -print0)
}

# Runs of the tests at once share what they need in /run (sshd's /run/sshd, and /run/netns,
# which `ip netns add` makes a mount of its own): the runs sign in below $registry, and the
# last to leave removes what the first found missing and made, so that nothing stays behind
# however the runs overlap. The sign-in and the leaving hold a lock of /run itself.
registry=/run/pixelquarry-scaleout-tests

join_registry() {
  local lock
  exec {lock}</run
  flock "$lock"
  if [ ! -d "$registry" ]; then
    mkdir -m 700 "$registry"
    [ -d /run/sshd ] || { mkdir -m 755 /run/sshd; : >"$registry/made-run-sshd"; }
    [ -d /run/netns ] || : >"$registry/made-run-netns"
  fi
  : >"$registry/run-$$"
  exec {lock}<&-
}

leave_registry() {
  local lock run
  [ -e "$registry/run-$$" ] || return 0
  exec {lock}</run
  flock "$lock"
  rm -f "$registry/run-$$"
  for run in "$registry"/run-*; do
    [ -e "$run" ] && { alive "${run##*-}" || rm -f "$run"; }
  done
  if ! compgen -G "$registry/run-*" >/dev/null; then
    [ -e "$registry/made-run-sshd" ] && rmdir /run/sshd 2>/dev/null
    if [ -e "$registry/made-run-netns" ] && [ -d /run/netns ] && [ -z "$(ls -A /run/netns)" ]; then
      umount /run/netns 2>/dev/null
      rmdir /run/netns
    fi
    rm -rf "$registry"
  fi
  exec {lock}<&-
}

# Whether another run of these tests is signed in now.
others_in_registry() {
  local run
  for run in "$registry"/run-*; do
    [ -e "$run" ] && [ "${run##*-}" != $$ ] && alive "${run##*-}" && return 0
  done
  return 1
}

# The mount points of this mount namespace at $1 or below it, one per line, sorted.
mounts_at() {
  awk -v d="$1" '$5 == d || index($5, d "/") == 1 { print $5 }' /proc/self/mountinfo | sort
}
