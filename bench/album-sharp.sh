#!/usr/bin/env bash
# Wall time of the album's pictures for a folder of 24-megapixel photographs (6000 x 4000,
# 4:2:0): pixelquarry-cli --album (the whole gallery and album: thumbnails, pages, display
# copies and grid tiles) against sharp making the display copies and grid tiles alone
# (bench/sharp/album.js), both on the same two cores (taskset), in interleaved rounds;
# prints each round and the medians in seconds.
# Usage: bench/album-sharp.sh [ROUNDS [CORES [PHOTOS]]]   (defaults 7, "2,3", 8)
# Needs: the corpus of make-corpus.sh (c24-1.jpg to c24-3.jpg), `npm ci` in bench/sharp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-7}
cores=${2:-2,3}
count=${3:-8}
corpus=$root/build/bench-corpus
cli=$root/build/cli/pixelquarry-cli
[ -x "$cli" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
[ -d "$root/bench/sharp/node_modules/sharp" ] || (cd "$root/bench/sharp" && npm ci --no-audit --no-fund)
[ -s "$corpus/c24-3.jpg" ] || bash "$root/bench/make-corpus.sh" "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos"
for i in $(seq 1 "$count"); do
  cp "$corpus/c24-$(((i - 1) % 3 + 1)).jpg" "$work/photos/IMG_$i.jpg"
done

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

ours=() theirs=()
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/gallery" "$work/sharp"
  cp -rl "$work/photos" "$work/gallery"
  mkdir -p "$work/sharp"
  a=$(seconds taskset -c "$cores" "$cli" --quiet -j 2 --album "$work/gallery")
  b=$(seconds taskset -c "$cores" node "$root/bench/sharp/album.js" "$work/sharp" "$work"/photos/*.jpg)
  echo "round $round: pixelquarry-cli --album ${a} s, sharp ${b} s"
  ours+=("$a") theirs+=("$b")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m1=$(median "${ours[@]}") m2=$(median "${theirs[@]}")
echo "median: pixelquarry-cli --album $m1 s, sharp $m2 s, ratio $(awk -v a="$m1" -v b="$m2" 'BEGIN { printf "%.2f", a / b }')"
