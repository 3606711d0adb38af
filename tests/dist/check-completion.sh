#!/usr/bin/env bash
# Drives the bash completion of pixelquarry-cli the way bash does on Tab, for a table of
# command lines, with the program that was built.
# Usage: check-completion.sh COMPLETION_FILE PROGRAM
set -uo pipefail
export LC_ALL=C
completion=$1
program=$2
# shellcheck source=/dev/null
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/photo albums"
: >"$work/photo.jpg"
cd "$work" || exit 1

# Completes LINE (the words as bash splits them; the last one is the word under the cursor)
# and prints the candidates sorted, one per line.
complete_line() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _pixelquarry_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
expect() {
  local want=$1; shift
  local got
  got=$(complete_line "$@" | paste -sd' ')
  if [ "$got" != "$want" ]; then
    echo "pixelquarry-cli $* <Tab>: got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

expect "--layout"                   --la
expect "bottom left right top"      --layout ""
expect "bottom"                     --layout b
expect "top"                        --layout = t      # --layout=t, split at "=" as bash does
expect "bottom left right top"      --layout =
expect ""                           --width ""        # a number: nothing to offer
expect ""                           --shard ""        # K/N: nothing to offer
expect "photo albums photos"        --shard 0/4 ""    # the share is taken, FOLDER is next
expect "--recursive"                --quiet --rec
expect "photo albums photos"        --tree pho        # folders only, no photo.jpg
expect "photo albums photos"        --width 90 ""     # the value is taken, FOLDER is next
expect "photo albums photos"        -- ""
expect ""                           -- -r             # after "--" a folder name, not an option

# Every option that --help prints is offered.
mapfile -t help_options < <("$program" --help | grep -oE '(^|[[:space:],])--?[[:alnum:]][[:alnum:]-]*' |
                            sed -E 's/^[[:space:],]+//' | sort)
offered=$(complete_line - | paste -sd' ')
want=$(printf '%s\n' "${help_options[@]}" | sort -u | paste -sd' ')
if [ "$offered" != "$want" ]; then
  echo "pixelquarry-cli -<Tab>: got '$offered', want every option of --help: '$want'"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] || { echo "$failures completion(s) wrong"; exit 1; }
