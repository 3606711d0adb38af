#!/usr/bin/env bash
# Instructions per 24-megapixel photo, counted by valgrind's cachegrind: a count that the
# machine's other work cannot move, where wall times on a shared machine move by 30 %.
# For each kind of photo (baseline 4:2:0, 4:2:2 and 4:4:4, greyscale, progressive) it counts:
#   no-store      the entropy decoding of every block, storing nothing: the floor of an exact
#                 decoder (build/bench/thumbnail_once --no-store)
#   djpeg 1/8     libjpeg-turbo's scaled decode (djpeg -scale 1/8), which is not exact
#   full decode   djpeg -dct int of every pixel
#   whole blocks  our 90 x 90 thumbnail decoding every block of each row it reads
#   ours          our 90 x 90 thumbnail as the program makes it
#   smooth        our 90 x 90 area-averaged thumbnail (pixelquarry-cli --smooth)
# and prints a Markdown table with each pass as a ratio of the no-store pass, then the same passes
# in CPU time (user + system, median of 5 runs, in milliseconds), which the machine's other
# work does move, though less than wall time.
# Usage: bench/instructions.sh   (needs the corpus of make-corpus.sh and valgrind)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/build/bench-corpus
once=$root/build/bench/thumbnail_once
[ -x "$once" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
[ -s "$corpus/c24-1.jpg" ] && [ -s "$corpus/p24.jpg" ] && [ -s "$corpus/g24.jpg" ] ||
  bash "$root/bench/make-corpus.sh" "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$corpus/c24-1.jpg" "$work/420.jpg"
djpeg "$corpus/c24-1.jpg" | cjpeg -quality 92 -sample 2x1 >"$work/422.jpg"
djpeg "$corpus/c24-1.jpg" | cjpeg -quality 92 -sample 1x1 >"$work/444.jpg"
cp "$corpus/g24.jpg" "$work/grey.jpg"
cp "$corpus/p24.jpg" "$work/progressive.jpg"

# The instructions a command runs, in millions.
count() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/I *refs:/ { gsub(",", "", $NF); printf "%.0f", $NF / 1e6 }'
}

# The CPU time of a command in milliseconds: the median of 5 runs.
cpu() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f\n", ($1 + $2) * 1000 }'
  done | sort -n | sed -n 3p
}

# Each pass: its command and arguments, after the photo's kind.
passes() {
  local kind=$1 photo=$work/$1.jpg
  case $2 in
    floor) echo "$once --no-store $photo" ;;
    scaled) echo "djpeg -scale 1/8 -outfile /dev/null $photo" ;;
    full) echo "djpeg -dct int -outfile /dev/null $photo" ;;
    whole) echo "$once --whole-blocks $work $kind.jpg 90 90" ;;
    ours) echo "$once $work $kind.jpg 90 90" ;;
    smooth) echo "$once --smooth $work $kind.jpg 90 90" ;;
  esac
}

table() {
  local measure=$1 unit=$2
  printf '| photo | no-store | djpeg 1/8 | full decode | whole blocks | ours | smooth | ours / no-store | ours / djpeg 1/8 | smooth / djpeg 1/8 |\n'
  printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
  for kind in 420 422 444 grey progressive; do
    local floor scaled full whole ours smooth
    floor=$($measure $(passes "$kind" floor))
    scaled=$($measure $(passes "$kind" scaled))
    full=$($measure $(passes "$kind" full))
    whole=$($measure $(passes "$kind" whole))
    ours=$($measure $(passes "$kind" ours))
    smooth=$($measure $(passes "$kind" smooth))
    printf '| %s | %s %s | %s %s | %s %s | %s %s | %s %s | %s %s | %.2f | %.2f | %.2f |\n' "$kind" \
      "$floor" "$unit" "$scaled" "$unit" "$full" "$unit" "$whole" "$unit" "$ours" "$unit" \
      "$smooth" "$unit" "$(awk "BEGIN { print $ours / $floor }")" \
      "$(awk "BEGIN { print $ours / $scaled }")" "$(awk "BEGIN { print $smooth / $scaled }")"
  done
}

echo "Instructions, millions:"
echo
table count M
echo
echo "CPU time, milliseconds (median of 5 runs):"
echo
table cpu ms
