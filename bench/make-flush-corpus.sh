#!/usr/bin/env bash
# Makes the corpus of the flush measurements in FOLDER (default build/flush-corpus):
#   tree10k/   100 folders ev001..ev100 of 100 photographs of 640 x 480 each (10,000 in all),
#              copies of 100 different pictures drawn by make_photo, cjpeg quality 92, 4:2:0
# Existing files are kept. Usage: make-flush-corpus.sh [FOLDER] [MAKE_PHOTO]
set -euo pipefail
out=${1:-build/flush-corpus}
make_photo=${2:-build/bench/make_photo}
mkdir -p "$out/small640"
for n in $(seq 1 100); do
  file="$out/small640/s$n.jpg"
  [ -s "$file" ] && continue
  "$make_photo" 640 480 $((500 + n)) 18 | cjpeg -quality 92 -sample 2x2 -outfile "$file.part"
  mv "$file.part" "$file"
done
for event in $(seq 1 100); do
  folder="$out/tree10k/$(printf 'ev%03d' "$event")"
  mkdir -p "$folder"
  for i in $(seq 1 100); do
    target="$folder/$(printf 'DSC%05d.jpg' $((event * 100 + i)))"
    [ -s "$target" ] || cp "$out/small640/s$(((event + i) % 100 + 1)).jpg" "$target"
  done
done
echo "tree10k: $(find "$out/tree10k" -name '*.jpg' | wc -l) files, $(du -sh "$out/tree10k" | cut -f1)"
