#!/usr/bin/env bash
# Draws the banner picture that every gallery shows before a thumbnail is chosen, and
# writes it as resources/banner.jpg: 357 x 66, baseline JFIF, three components, no chroma
# subsampling, no metadata. The result is committed; the build embeds it into the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../scripts/install-deps.sh" drawing
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
small=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
/usr/bin/convert -size 357x66 gradient:'#1d2b3a-#3c5a78' \
  -fill '#e8b04a' -draw 'rectangle 14,14 52,52' \
  -fill '#f3d38c' -draw 'rectangle 20,20 46,46' \
  -fill '#1d2b3a' -draw 'polygon 22,44 31,30 37,38 40,34 45,44' \
  -fill '#ffffff' -draw 'circle 40,25 42,25' \
  -font "$font" -pointsize 28 -fill '#f4f1ea' -annotate +66+40 'Pixelquarry' \
  -font "$small" -pointsize 11 -fill '#c9d6e3' -annotate +68+56 'Click a thumbnail to see the photograph' \
  -strip -sampling-factor 1x1 -interlace none -quality 92 \
  -define jpeg:optimize-coding=false \
  "JPEG:$here/banner.jpg"
echo "wrote $here/banner.jpg ($(stat -c %s "$here/banner.jpg") bytes)"
