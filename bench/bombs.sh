#!/usr/bin/env bash
# Times pixelquarry-cli on photos made to exhaust a decoder (written by write_bombs), one
# process per photo: wall and CPU time, peak resident memory, and what the run said.
#   bench/bombs.sh [BUILD_DIR]        (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target write_bombs pixelquarry-cli >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/write_bombs" "$work" > "$work/sizes.txt"
echo "| photo | file | wall s | user + sys s | peak RSS MiB | outcome |"
echo "|---|---:|---:|---:|---:|---|"
while IFS=$'\t' read -r name size; do
  out=$( { /usr/bin/time -f 'TIME %e %U %S %M' timeout 120 \
           "$build/cli/pixelquarry-cli" --quiet "$work/$name" ; } 2>&1 || true)
  read -r _ wall user sys rss < <(grep '^TIME' <<<"$out")
  said=$(grep -v '^TIME' <<<"$out" | grep -v '^Command' | sed 's/^pixelquarry-cli: //' | head -1)
  [ -n "$said" ] || said="thumbnail"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  mib=$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')
  echo "| $name | ${size} | $wall | $cpu | $mib | $said |"
done < "$work/sizes.txt"
