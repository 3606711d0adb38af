#!/usr/bin/env bash
# Runs two builds of pixelquarry-cli through the same steps over copies of the same photos and
# tells whether they made the same galleries: every file of the trees (names, bytes, modes),
# standard output, standard error and exit status of every step. For restructurings that must
# not change a byte.
# Each build runs in the same folder in turn, so the paths printed and written are the same.
# Usage: scripts/compare-builds.sh OLD_CLI NEW_CLI [CORPUS]
#   CORPUS: made by bench/make-gallery-corpus.sh (default build/gallery-corpus; made if absent)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || {
  echo "usage: $0 OLD_CLI NEW_CLI [CORPUS]" >&2
  exit 2
}
old=$(realpath "$1")
new=$(realpath "$2")
corpus=${3:-$root/build/gallery-corpus}
[ -s "$corpus/photos20/IMG_0020.JPG" ] || bash "$root/bench/make-gallery-corpus.sh" "$corpus"
corpus=$(realpath "$corpus")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The input of every step, made once; each build gets a fresh copy of it.
input=$work/input
mkdir -p "$input/turned" "$input/mixed" "$input/archive/2023 spring/Zoë" "$input/archive/2024"
cp -r "$corpus/photos20" "$corpus/tree200" "$corpus/seven" "$corpus/small" "$input/"
for o in 1 2 3 4 5 6 7 8; do
  cp "$corpus/small/m$o.jpg" "$input/turned/o$o.jpg"
  exiftool -q -overwrite_original -n "-Orientation=$o" "$input/turned/o$o.jpg"
done
adobe=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc
if [ -f "$adobe" ]; then
  cp "$corpus/small/m9.jpg" "$input/turned/adobe.jpg"
  exiftool -q -overwrite_original "-icc_profile<=$adobe" "$input/turned/adobe.jpg"
fi
cp "$root"/tests/data/hostile/*.jpg "$root"/tests/data/cmyk/*.jpg "$input/mixed/"
cp "$corpus"/small/m1{0,1,2}.jpg "$input/mixed/"
cp "$corpus"/small/m1{3,4}.jpg "$input/archive/2023 spring/"
cp "$corpus"/small/m15.jpg "$input/archive/2023 spring/Zoë/"
cp "$corpus"/small/m1{6,7,8}.jpg "$input/archive/2024/"
# A tree whose second folder fails (a run without --keep-going stops there), with a gallery
# before it, pictures of another kind and a one-photograph folder after it.
mkdir -p "$input/stops/a" "$input/stops/b" "$input/stops/c" "$input/stops/d"
cp "$corpus"/small/m{1,2}.jpg "$input/stops/a/"
cp "$corpus"/small/m{3,4}.jpg "$input/stops/b/"
printf 'not a photograph' >"$input/stops/b/m35-broken.jpg"
cp "$corpus"/small/m{5,6}.jpg "$input/stops/c/"
printf 'a picture of another kind' >"$input/stops/c/drawing.png"
cp "$corpus"/small/m7.jpg "$input/stops/d/"

# step NAME COMMAND...: runs one command of the current build in $run, its output kept by NAME.
step() {
  local name=$1
  shift
  local status=0
  (cd "$run" && "$@") >"$out/$name.stdout" 2>"$out/$name.stderr" || status=$?
  echo "$status" >"$out/$name.status"
}

steps() {
  local cli=$1
  step tree "$cli" --tree tree200
  step archive "$cli" --tree archive
  step sized "$cli" --width 120 --height 80 --layout top --jobs 3 photos20
  find "$run/photos20" -name '*.JPG' -exec touch -d '+1 hour' {} +
  step sized-update "$cli" --update --width 120 --height 80 --layout top --jobs 3 photos20
  rm "$run/archive/2024/m17.jpg"
  step archive-update "$cli" --tree --update archive
  step turned "$cli" turned
  cp -r "$run/turned" "$run/turned-raw"
  step turned-raw "$cli" --no-auto-orient --width 160 --height 120 turned-raw
  cp -r "$run/turned" "$run/turned-smooth"
  step turned-smooth "$cli" --smooth --width 200 --height 150 turned-smooth
  step seven-smooth "$cli" --smooth --layout right seven
  step small "$cli" --keep-going -r small
  step mixed "$cli" --keep-going --jobs 1 mixed
  cp -r "$run/mixed" "$run/mixed-smooth"
  step mixed-smooth "$cli" --keep-going --smooth mixed-smooth
  step mixed-stop "$cli" --jobs 2 tree200/day001 mixed
  step archive-album "$cli" --tree --album --update archive
  step stops "$cli" -r --jobs 2 stops
  step stops-album "$cli" -r --album --keep-going --update stops
}

run=$work/run
for side in old new; do
  out=$work/$side-output
  mkdir -p "$out"
  rm -rf "$run"
  cp -a "$input" "$run"
  if [ $side = old ]; then steps "$old"; else steps "$new"; fi
  mv "$run" "$work/$side-tree"
done

# Names, kinds and modes of both trees, then their bytes, then what each step printed.
listing() { (cd "$1" && find . -printf '%p %y %m\n' | LC_ALL=C sort); }
same=yes
diff <(listing "$work/old-tree") <(listing "$work/new-tree") || same=no
# An album's manifest records the inode and time of each picture it wrote, which differ from run
# to run: those are compared with both left out, the rest of it byte for byte.
manifests() {
  (cd "$1" && find . -name manifest.txt -path '*/.pixelquarry-album/*' | LC_ALL=C sort |
    while IFS= read -r file; do
      echo "$file"
      # a written picture's time (nanoseconds) follows its inode
      awk -F '\t' -v OFS='\t' \
        '{ for (i = 8; i <= NF; i++) if ($i ~ /^[0-9]+$/ && length($i) >= 16) { $i = "-"; $(i - 1) = "-" } print }' \
        "$file"
    done)
}
diff -r -x manifest.txt "$work/old-tree" "$work/new-tree" || same=no
diff <(manifests "$work/old-tree") <(manifests "$work/new-tree") || same=no
diff -r "$work/old-output" "$work/new-output" || same=no

files=$(find "$work/new-tree" -type f | wc -l)
thumbs=$(find "$work/new-tree" -type f -name 'thumb_*' ! -name thumb_info.html | wc -l)
steps=$(find "$work/new-output" -name '*.status' | wc -l)
failed=$(grep -L '^0$' "$work"/new-output/*.status | wc -l)
echo "$steps steps ($failed of them ending with a failure, as meant), $files files, $thumbs thumbnails"
if [ $same = yes ]; then
  echo "SAME: both builds made the same trees and printed the same"
else
  echo "DIFFERENT" >&2
  exit 1
fi
