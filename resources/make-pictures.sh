#!/usr/bin/env bash
# Draws the desktop program's own pictures and writes them into resources/:
#   pixelquarry-<size>.png     application icon (32 x 32 in 16 colours; larger copies of the same
#                              drawing for desktops that show big icons)
#   pixelquarry.svg            the same icon as scalable SVG, for desktops that draw at any size
#   window-icon.png            the main window's own icon, 32 x 32 in 256 colours
#   layout-left.jpg ...        the four 40 x 40 frame layout pictograms: baseline JPEG, three
#                              components, no chroma subsampling
#   folder-*.png               the folder list's pictures, 16 x 16: a closed folder (a subfolder),
#                              an open one (the folders on the path) and an open one with a mark
#                              (the current folder)
#   about.bmp                  the about box picture, 96 x 60, 24-bit uncompressed, on flat white
#                              (the box leaves out pixels of its bottom-left colour)
# The results are committed; the build compiles them into the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../scripts/install-deps.sh" drawing
# Only Debian's ImageMagick: another "convert" earlier on PATH may be something else.
convert=/usr/bin/convert
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# The application icon, drawn on a 32-unit grid and scaled, so every size shows the same picture:
# a framed photograph of a hill under a sun, on a slate tile, like the banner's emblem.
app_icon() {
  local size=$1 colours=$2 out=$3
  local s
  s=$(awk "BEGIN { print $size / 32 }")
  $convert -size "${size}x${size}" xc:none \
    -draw "scale $s,$s fill #1d2b3a roundrectangle 0,0 31,31 5,5" \
    -draw "scale $s,$s fill #e8b04a rectangle 5,6 26,25" \
    -draw "scale $s,$s fill #f3d38c rectangle 8,9 23,22" \
    -draw "scale $s,$s fill #1d2b3a polygon 8,22 14,13 18,18 20,16 23,22" \
    -draw "scale $s,$s fill #ffffff circle 19,12 20.5,12" \
    -colors "$colours" -strip "PNG8:$out"
}
app_icon 32 16 "$here/pixelquarry-32.png"
app_icon 48 16 "$here/pixelquarry-48.png"
app_icon 128 16 "$here/pixelquarry-128.png"
# The same drawing as SVG on the same grid: a filled pixel (x, y) of the 32-pixel icon is the unit
# square from (x, y) to (x+1, y+1), so rectangles grow by one and points move to pixel centres.
cat >"$here/pixelquarry.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <rect width="32" height="32" rx="5" fill="#1d2b3a"/>
  <rect x="5" y="6" width="22" height="20" fill="#e8b04a"/>
  <rect x="8" y="9" width="16" height="14" fill="#f3d38c"/>
  <polygon points="8,23 14.5,13.5 18.5,18.5 20.5,16.5 24,23" fill="#1d2b3a"/>
  <circle cx="19.5" cy="12.5" r="1.5" fill="#ffffff"/>
</svg>
SVG

# The main window's icon: a small gallery page, thumbnails down the left and a picture beside them.
$convert -size 32x32 xc:none \
  -fill '#f4f1ea' -stroke '#3c5a78' -draw 'rectangle 1,3 30,28' -stroke none \
  -fill '#3c5a78' -draw 'rectangle 1,3 30,7' \
  -fill '#e8b04a' -draw 'rectangle 4,10 8,14' -draw 'rectangle 4,16 8,20' -draw 'rectangle 4,22 8,26' \
  -fill '#7fa7c9' -draw 'rectangle 11,10 27,26' \
  -fill '#1d2b3a' -draw 'polygon 11,26 17,17 21,22 23,20 27,26' \
  -strip -colors 256 "PNG8:$here/window-icon.png"

# A layout pictogram: a page with a strip of small squares (the thumbnails) along one edge and a
# large rectangle (the viewer) filling the rest.
pictogram() {
  local out=$1; shift
  $convert -size 40x40 xc:'#ffffff' \
    -fill '#ffffff' -stroke '#404040' -draw 'rectangle 1,1 38,38' -stroke none \
    "$@" \
    -strip -type TrueColor -sampling-factor 1x1 -interlace none -quality 95 \
    -define jpeg:optimize-coding=false "JPEG:$out"
}
thumbs='#3c5a78'
viewer='#9cc0de'
pictogram "$here/layout-left.jpg" \
  -fill "$thumbs" -draw 'rectangle 4,5 10,11' -draw 'rectangle 4,14 10,20' \
  -draw 'rectangle 4,23 10,29' -draw 'rectangle 4,32 10,35' \
  -fill "$viewer" -draw 'rectangle 14,4 35,35'
pictogram "$here/layout-top.jpg" \
  -fill "$thumbs" -draw 'rectangle 5,4 11,10' -draw 'rectangle 14,4 20,10' \
  -draw 'rectangle 23,4 29,10' -draw 'rectangle 32,4 35,10' \
  -fill "$viewer" -draw 'rectangle 4,14 35,35'
pictogram "$here/layout-right.jpg" \
  -fill "$thumbs" -draw 'rectangle 29,5 35,11' -draw 'rectangle 29,14 35,20' \
  -draw 'rectangle 29,23 35,29' -draw 'rectangle 29,32 35,35' \
  -fill "$viewer" -draw 'rectangle 4,4 25,35'
pictogram "$here/layout-bottom.jpg" \
  -fill "$thumbs" -draw 'rectangle 5,29 11,35' -draw 'rectangle 14,29 20,35' \
  -draw 'rectangle 23,29 29,35' -draw 'rectangle 32,29 35,35' \
  -fill "$viewer" -draw 'rectangle 4,4 35,25'

# The folder list's pictures.
folder_back='#c8962e'
folder_front='#e8b04a'
$convert -size 16x16 xc:none +antialias \
  -fill "$folder_back" -draw 'polygon 1,3 6,3 7,5 14,5 14,13 1,13' \
  -fill "$folder_front" -draw 'rectangle 1,6 14,13' \
  -fill none -stroke '#6b4a10' -draw 'polygon 1,3 6,3 7,5 14,5 14,13 1,13' \
  -strip "PNG32:$here/folder-closed.png"
open_folder=(-fill "$folder_back" -draw 'polygon 1,3 6,3 7,5 13,5 13,13 1,13'
  -fill '#f4f1ea' -draw 'rectangle 3,6 12,10'
  -fill "$folder_front" -draw 'polygon 1,13 3,8 15,8 13,13'
  -fill none -stroke '#6b4a10' -draw 'polyline 1,13 1,3 6,3 7,5 13,5 13,8'
  -draw 'polygon 1,13 3,8 15,8 13,13' -stroke none)
$convert -size 16x16 xc:none +antialias "${open_folder[@]}" -strip "PNG32:$here/folder-open.png"
$convert -size 16x16 xc:none +antialias "${open_folder[@]}" \
  -fill '#3c5a78' -draw 'rectangle 6,9 9,12' -fill '#ffffff' -draw 'point 7,10' \
  -strip "PNG32:$here/folder-current.png"

# The about picture: the emblem and the name on flat white. Drawn without anti-aliasing, so no
# near-white fringe survives when the box leaves the white out.
$convert -size 96x60 xc:'#ffffff' +antialias \
  -fill '#1d2b3a' -draw 'roundrectangle 4,6 47,49 6,6' \
  -fill '#e8b04a' -draw 'rectangle 10,12 41,43' \
  -fill '#f3d38c' -draw 'rectangle 14,16 37,39' \
  -fill '#1d2b3a' -draw 'polygon 14,39 23,25 29,33 32,29 37,39' \
  -fill '#ffffff' -draw 'circle 31,22 33,22' \
  -font "$bold" -pointsize 15 -fill '#3c5a78' -annotate +53+26 'PQ' \
  -fill '#e8b04a' -draw 'rectangle 53,32 90,35' \
  -fill '#3c5a78' -draw 'rectangle 53,40 80,43' \
  -alpha off -type TrueColor -compress none "BMP3:$here/about.bmp"

for f in pixelquarry-32.png pixelquarry-48.png pixelquarry-128.png pixelquarry.svg window-icon.png \
         folder-closed.png folder-open.png folder-current.png \
         layout-left.jpg layout-top.jpg layout-right.jpg layout-bottom.jpg about.bmp; do
  echo "wrote $here/$f ($(stat -c %s "$here/$f") bytes)"
done
