#!/usr/bin/env bash
# Fails when a file of the generator includes a header of a part above its own, and names the
# include. The parts stand on one another, bottom up:
#   base < files < jpeg < pages < request < run
# A file may include headers of its own part and of the parts below it. A public header
# (generator/include/pixelquarry/X.h) stands on the floor of the part that implements it, the
# folder holding X.cpp, so that going through the public name does not hide an upward arrow;
# a public header with no source of its own (plain types) may be included from anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
floors="base files jpeg pages request run"
mapfile -t files < <(git ls-files 'generator/*.cpp' 'generator/*.h' | grep -v '^generator/include/')
# "X part" for every source X.cpp, so that <pixelquarry/X.h> is counted as X's part.
sources=$(printf '%s\n' "${files[@]}" | sed -n 's|^generator/\([^/]*\)/\([^/]*\)\.cpp$|\2 \1|p')
grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+/' "${files[@]}" /dev/null |
  awk -v floors="$floors" -v count="${#files[@]}" -v sources="$sources" '
    BEGIN {
      n = split(floors, f, " "); for (i = 1; i <= n; i++) level[f[i]] = i
      m = split(sources, s, "\n"); for (i = 1; i <= m; i++) { split(s[i], w, " "); home[w[1]] = w[2] }
    }
    {
      split($0, p, ":"); file = p[1]; line = p[2]
      text = substr($0, length(file) + length(line) + 3)
      part = file; sub(/^generator\//, "", part); sub(/\/.*/, "", part)
      target = text; sub(/^[^"<]*["<]/, "", target)
      name = target; sub(/^[^\/]*\//, "", name); sub(/\.h[">].*$/, "", name)
      sub(/\/.*/, "", target)
      if (target == "pixelquarry") target = (name in home) ? home[name] : ""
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
