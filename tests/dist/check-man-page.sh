#!/usr/bin/env bash
# Renders a manual page as man shows it on an 80-column terminal and fails on any warning of
# the formatter. Given the program, it also fails for every option that the program's --help
# prints and the page does not show, naming each.
# Usage: check-man-page.sh PAGE [PROGRAM]
set -uo pipefail
page=$1
program=${2:-}
command -v man >/dev/null || { echo "man is not installed: run scripts/install-deps.sh test"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export LC_ALL=C.UTF-8 MANWIDTH=80
if ! man --warnings -l "$page" >"$work/page" 2>"$work/warnings"; then
  echo "man failed on $page:"; cat "$work/warnings"; exit 1
fi
if [ -s "$work/warnings" ]; then
  echo "man --warnings reports on $page:"; cat "$work/warnings"; exit 1
fi
if [ ! -s "$work/page" ]; then
  echo "man shows nothing for $page"; exit 1
fi
[ -n "$program" ] || exit 0

# The options are the words of --help that begin with "-" after a blank, a comma or the line's
# start ("-r," "--width N" "--layout left|top"): a hyphen inside a word is not one.
if ! "$program" --help >"$work/help"; then
  echo "$program --help failed"; exit 1
fi
mapfile -t options < <(grep -oE '(^|[[:space:],])--?[[:alnum:]][[:alnum:]-]*' "$work/help" |
                       sed -E 's/^[[:space:],]+//' | sort -u)
if [ ${#options[@]} -lt 2 ]; then
  echo "found no options in the output of $program --help"; exit 1
fi
missing=0
for option in "${options[@]}"; do
  # As a word of its own: "-r" is not found inside "--recursive".
  if ! grep -qE -- "(^|[^[:alnum:]-])${option}([^[:alnum:]-]|\$)" "$work/page"; then
    echo "$page does not show the option $option that $(basename "$program") --help prints"
    missing=1
  fi
done
exit $missing
