#!/usr/bin/env bash
# Fails when a file of the generator includes a header of a part above its own, and names the
# include. The parts stand on one another, bottom up:
#   base < files < jpeg < pages < run < request
# A file may include headers of its own part and of the parts below it. The public headers in
# generator/include/pixelquarry/ belong to no part and may be included from anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
floors="base files jpeg pages run request"
mapfile -t files < <(git ls-files 'generator/*.cpp' 'generator/*.h' | grep -v '^generator/include/')
grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+/' "${files[@]}" /dev/null |
  awk -v floors="$floors" -v count="${#files[@]}" '
    BEGIN { n = split(floors, f, " "); for (i = 1; i <= n; i++) level[f[i]] = i }
    {
      split($0, p, ":"); file = p[1]; line = p[2]
      text = substr($0, length(file) + length(line) + 3)
      part = file; sub(/^generator\//, "", part); sub(/\/.*/, "", part)
      target = text; sub(/^[^"<]*["<]/, "", target); sub(/\/.*/, "", target)
      if (!(part in level) || !(target in level)) next
      if (level[target] > level[part]) {
        printf "includes upward: %s:%s: %s (%s/ may not include %s/)\n", file, line, text, part, target > "/dev/stderr"
        bad = 1
      }
    }
    END {
      if (bad) {
        print "floors, bottom up: " floors "; a file includes only its own part and those below" > "/dev/stderr"
        exit 1
      }
      print "floors: " count " generator files include only their own part and those below"
    }'
