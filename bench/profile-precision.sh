#!/usr/bin/env bash
# What the precise colour transform costs a thumbnail. A photo whose profile the optimised
# 8-bit transform of LittleCMS gets wrong (the XYB profile of tests/data/xyb) is converted by
# the transform LittleCMS evaluates stage by stage; this compares one 12-megapixel photo's
# 90 x 90 thumbnail, made by build/bench/thumbnail_once (one process, one thumbnail, so the
# transform is made as well as used), in three forms: without a profile, with Adobe RGB (a
# matrix-shaper: optimised transform) and with the XYB profile (precise transform).
# Instructions by valgrind's cachegrind (which the machine's other work cannot move), and CPU
# time (user + system) as the median of ROUNDS rounds taken in turn, pinned to two cores.
# Usage: bench/profile-precision.sh [ROUNDS] [CORES]   (default 7 and 2,3; needs valgrind,
# python3, ImageMagick's convert and cjpeg)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-7}
cores=${2:-2,3}
once=$root/build/bench/thumbnail_once
[ -x "$once" ] || { echo "build first: bash scripts/build.sh" >&2; exit 1; }
# Ghostscript's Adobe RGB (1998) matrix-shaper (Debian libgs-common).
adobe=/usr/share/color/icc/ghostscript/a98.icc
[ -f "$adobe" ] || { echo "needs $adobe (Debian libgs-common)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tag PHOTO OUT PROFILE.icc, or PHOTO OUT FROM.jpg: the photo with the profile (or the one the
# other JPEG carries) in one APP2 segment right after its start marker.
tag() {
  python3 - "$@" <<'PY'
import struct, sys
photo, out, source = sys.argv[1:4]
data = open(source, 'rb').read()
if source.endswith('.jpg') or source.endswith('.jpeg'):
    at, profile = 2, b''
    while data[at] == 0xFF and data[at + 1] != 0xDA:
        length = struct.unpack('>H', data[at + 2:at + 4])[0]
        if data[at + 1] == 0xE2 and data[at + 4:at + 16] == b'ICC_PROFILE\0':
            profile += data[at + 18:at + 2 + length]
        at += 2 + length
    data = profile
payload = b'ICC_PROFILE\0\x01\x01' + data
photo = open(photo, 'rb').read()
segment = b'\xff\xe2' + struct.pack('>H', len(payload) + 2) + payload
open(out, 'wb').write(photo[:2] + segment + photo[2:])
PY
}

/usr/bin/convert -seed 7 -size 4000x3000 plasma:fractal -attenuate 0.6 +noise Gaussian ppm:- |
  cjpeg -quality 92 -sample 2x2 -outfile "$work/plain.jpg"
tag "$work/plain.jpg" "$work/adobe.jpg" "$adobe"
tag "$work/plain.jpg" "$work/xyb.jpg" "$root/tests/data/xyb/weird_sampling_2.jpeg"
kinds="plain adobe xyb"

count() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/I *refs:/ { gsub(",", "", $NF); printf "%.1f", $NF / 1e6 }'
}

for kind in $kinds; do : >"$work/$kind.cpu"; done
for ((r = 0; r < rounds; r++)); do
  for kind in $kinds; do
    taskset -c "$cores" /usr/bin/time -f '%U %S' -a -o "$work/$kind.cpu" \
      "$once" "$work" "$kind.jpg" 90 90
  done
done

printf '| photo | instructions, millions | CPU ms, median of %d |\n|---|---:|---:|\n' "$rounds"
for kind in $kinds; do
  cpu=$(awk '{ printf "%.0f\n", ($1 + $2) * 1000 }' "$work/$kind.cpu" | sort -n |
    sed -n "$(((rounds + 1) / 2))p")
  printf '| %s | %s | %s |\n' "$kind" "$(count "$once" "$work" "$kind.jpg" 90 90)" "$cpu"
done
