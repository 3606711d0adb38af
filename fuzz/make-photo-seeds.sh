#!/usr/bin/env bash
# Writes the photo fuzzer's seeds into fuzz/photo-seeds/: small photos (48 x 32, and a few of
# odd sizes) of every kind the decoder takes a path of its own for: each sampling of the
# thumbnail exactness table, greyscale, restart intervals, progressive and arithmetic coding,
# CMYK, and photos carrying Exif orientations and ICC profiles. The seeds are kept in git, so
# the fuzz stage needs none of the tools that made them (ImageMagick, cjpeg, exiftool and
# Debian's icc-profiles-free: bash scripts/install-deps.sh bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/fuzz/photo-seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out" && mkdir -p "$out"

convert -seed 1 -size 48x32 plasma:fractal -attenuate 0.5 +noise Gaussian "$work/colour.ppm"
convert "$work/colour.ppm" -colorspace Gray "$work/grey.pgm"
convert -size 3x17 gradient:red-blue "$work/narrow.ppm"
convert -size 17x5 gradient:green-yellow "$work/flat.ppm"

seed() {  # NAME INPUT cjpeg options...
  local name=$1 input=$2
  shift 2
  cjpeg -quality 75 "$@" -outfile "$out/$name.jpg" "$work/$input"
}
for sampling in 2x2 2x1 1x2 4x1 4x2 1x1 1x2,1x2,1x2 2x1,1x2,1x1; do
  seed "sampling-${sampling//,/-}" colour.ppm -sample "$sampling"
done
seed grey grey.pgm
seed grey-2x2 grey.pgm -sample 2x2
seed restart-row colour.ppm -restart 1
seed restart-7-blocks colour.ppm -restart 7B
seed progressive colour.ppm -progressive
seed progressive-444 colour.ppm -progressive -sample 1x1
seed progressive-grey grey.pgm -progressive
seed arithmetic colour.ppm -arithmetic
seed arithmetic-progressive colour.ppm -arithmetic -progressive
seed narrow-420 narrow.ppm
seed flat-410 flat.ppm -sample 4x2
convert "$work/colour.ppm" -colorspace CMYK "$out/cmyk.jpg"

for orientation in 3 6 8; do
  cp "$out/sampling-2x2.jpg" "$out/orientation-$orientation.jpg"
  exiftool -q -overwrite_original -n -Orientation=$orientation -Make=Camera \
    "$out/orientation-$orientation.jpg"
done
# profile SEED NAME PROFILE: a copy of the seed with the profile of icc-profiles-free.
profile() {
  cp "$out/$1.jpg" "$out/$2.jpg"
  exiftool -q -overwrite_original "-ICC_Profile<=/usr/share/color/icc/$3" "$out/$2.jpg"
}
profile sampling-2x2 adobe-rgb compatibleWithAdobeRGB1998.icc
profile sampling-2x2 srgb sRGB.icc
profile grey grey-gamma-1 Gray.icc
ls "$out" | wc -l
