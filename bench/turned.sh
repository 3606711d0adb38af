#!/usr/bin/env bash
# Time and peak memory of one 24-megapixel thumbnail for photos that need the new work of a
# thumbnail shown as browsers show the photo: the same baseline and progressive photographs
# tagged with Exif orientation 1 (as stored) and 6 (turned a quarter clockwise), and with an
# Adobe RGB profile (converted to sRGB). Each row is the median of ROUNDS runs of
# build/bench/thumbnail_once (one process, one thumbnail of 90 x 90), taken in turn so that
# the machine's other work falls on every row alike.
# Usage: bench/turned.sh [ROUNDS]   (default 5; needs the corpus of make-corpus.sh, exiftool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
corpus=$root/build/bench-corpus
once=$root/build/bench/thumbnail_once
[ -x "$once" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
[ -s "$corpus/c24-1.jpg" ] && [ -s "$corpus/p24.jpg" ] || bash "$root/bench/make-corpus.sh" "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
adobe=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc
[ -f "$adobe" ] || { echo "needs $adobe (Debian icc-profiles-free)" >&2; exit 1; }

for kind in c24-1 p24; do
  for variant in plain tag1 tag6 adobe; do
    cp "$corpus/$kind.jpg" "$work/$kind-$variant.jpg"
    case $variant in
      tag1) exiftool -q -overwrite_original -n -Orientation=1 "$work/$kind-$variant.jpg" ;;
      tag6) exiftool -q -overwrite_original -n -Orientation=6 "$work/$kind-$variant.jpg" ;;
      adobe) exiftool -q -overwrite_original "-ICC_Profile<=$adobe" "$work/$kind-$variant.jpg" ;;
    esac
  done
done

printf '| photo | wall ms, median | CPU ms, median | peak MiB, median |\n|---|---:|---:|---:|\n'
for kind in c24-1 p24; do
  for variant in plain tag1 tag6 adobe; do
    name=$kind-$variant.jpg
    : >"$work/$name.times"
    for ((r = 0; r < rounds; r++)); do
      /usr/bin/time -f '%e %U %S %M' -a -o "$work/$name.times" "$once" "$work" "$name" 90 90
    done
    median() { awk "{ print $1 }" "$work/$name.times" | sort -n | sed -n "$(((rounds + 1) / 2))p"; }
    printf '| %s | %.0f | %.0f | %.1f |\n' "$name" "$(median '$1 * 1000')" \
      "$(median '($2 + $3) * 1000')" "$(median '$4 / 1024')"
  done
done
