#!/usr/bin/env bash
# Makes the whole-gallery corpus in FOLDER (default build/gallery-corpus):
#   photos20/   20 photographs: 10 of 12 MP (4000 x 3000) and 10 of 24 MP (6000 x 4000),
#               16 baseline and 4 progressive (two of each size), quality 92, 4:2:0
#   tree200/    200 folders day001..day200 of 3 baseline photographs of 2 MP (1728 x 1152)
#   seven/      six 12 MP baseline photographs of photos20, then its progressive 24 MP
#               IMG_0014 as IMG_0099: the costliest photograph listed last
# The pictures are drawn by make_photo (shading, shapes, sensor-like noise) and encoded with
# cjpeg. Existing files are kept. Usage: make-gallery-corpus.sh [FOLDER] [MAKE_PHOTO]
set -euo pipefail
out=${1:-build/gallery-corpus}
make_photo=${2:-build/bench/make_photo}
mkdir -p "$out/photos20" "$out/tree200" "$out/small" "$out/seven"

# photo FILE WIDTH HEIGHT SEED [cjpeg options]
photo() {
  local file=$1 w=$2 h=$3 seed=$4
  shift 4
  [ -s "$file" ] && return 0
  "$make_photo" "$w" "$h" "$seed" 18 | cjpeg -quality 92 -sample 2x2 "$@" -outfile "$file.part"
  mv "$file.part" "$file"
}

for n in $(seq 1 20); do
  name=$(printf 'IMG_%04d.JPG' "$n")
  if [ "$n" -le 10 ]; then size=(4000 3000); else size=(6000 4000); fi
  case $n in 4 | 9 | 14 | 19) kind=(-progressive) ;; *) kind=() ;; esac
  photo "$out/photos20/$name" "${size[@]}" "$n" "${kind[@]}"
done

for n in 1 2 3 5 6 7; do
  name=$(printf 'IMG_%04d.JPG' "$n")
  [ -s "$out/seven/$name" ] || cp "$out/photos20/$name" "$out/seven/$name"
done
[ -s "$out/seven/IMG_0099.JPG" ] || cp "$out/photos20/IMG_0014.JPG" "$out/seven/IMG_0099.JPG"

for n in $(seq 1 24); do photo "$out/small/m$n.jpg" 1728 1152 $((100 + n)); done
k=0
for day in $(seq 1 200); do
  folder="$out/tree200/$(printf 'day%03d' "$day")"
  mkdir -p "$folder"
  for i in 1 2 3; do
    target="$folder/$(printf 'DSC%05d.jpg' $((day * 10 + i)))"
    [ -s "$target" ] || cp "$out/small/m$((k % 24 + 1)).jpg" "$target"
    k=$((k + 1))
  done
done
echo "photos20: $(ls "$out/photos20" | wc -l) files, $(du -sh "$out/photos20" | cut -f1)"
echo "seven: $(ls "$out/seven" | wc -l) files, $(du -sh "$out/seven" | cut -f1)"
echo "tree200: $(find "$out/tree200" -name '*.jpg' | wc -l) files, $(du -sh "$out/tree200" | cut -f1)"
