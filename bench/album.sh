#!/usr/bin/env bash
# Instructions per 24-megapixel photo (6000 x 4000, 4:2:0) for --album at the default size, one
# job, counted by valgrind's cachegrind, against the work a display copy cannot avoid:
#   djpeg 1/2      djpeg -scale 1/2 of the photo (libjpeg-turbo's DCT-scaled decode)
#   cjpeg 85       cjpeg -quality 85 of its 2048-px copy (the one encode)
#   album alone    our display copy and three grid tiles from one decode (build/bench/album_once)
#   gallery        pixelquarry-cli -j 1 of a folder of two such photos, per photo
#   gallery+album  the same with --album, per photo
# and prints a Markdown table, with the album's pass and the whole --album run as ratios of
# djpeg 1/2 + cjpeg 85.
# Usage: bench/album.sh   (needs the corpus of make-corpus.sh, c24-1.jpg and c24-2.jpg)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/build/bench-corpus
once=$root/build/bench/album_once
cli=$root/build/cli/pixelquarry-cli
[ -x "$once" ] && [ -x "$cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
[ -s "$corpus/c24-1.jpg" ] && [ -s "$corpus/c24-2.jpg" ] || bash "$root/bench/make-corpus.sh" "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

photo=$corpus/c24-1.jpg
# The 2048-px copy cjpeg encodes: djpeg's half-size decode, resized by ImageMagick (not counted).
djpeg -scale 1/2 "$photo" | /usr/bin/convert ppm:- -resize 2048x2048 ppm:"$work/copy.ppm"
mkdir -p "$work/gallery" "$work/album"
for name in c24-1.jpg c24-2.jpg; do
  cp "$corpus/$name" "$work/gallery/$name"
  cp "$corpus/$name" "$work/album/$name"
done

# The instructions a command runs, in millions (every thread).
count() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/I *refs:/ { gsub(",", "", $NF); printf "%.0f", $NF / 1e6 }'
}

half=$(count djpeg -scale 1/2 -outfile /dev/null "$photo")
encode=$(count cjpeg -quality 85 -outfile /dev/null "$work/copy.ppm")
album=$(count "$once" "$photo" 2048)
gallery=$(count "$cli" --quiet -j 1 "$work/gallery")
both=$(count "$cli" --quiet -j 1 --album "$work/album")
floor=$((half + encode))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '| djpeg 1/2 | cjpeg 85 | sum | album alone | gallery / photo | gallery+album / photo | album alone / sum | (gallery+album - gallery) / sum | gallery+album / sum |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
printf '| %s M | %s M | %s M | %s M | %s M | %s M | %s | %s | %s |\n' "$half" "$encode" "$floor" \
  "$album" "$((gallery / 2))" "$((both / 2))" "$(ratio "$album" "$floor")" \
  "$(ratio "$(((both - gallery) / 2))" "$floor")" "$(ratio "$((both / 2))" "$floor")"
