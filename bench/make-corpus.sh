#!/usr/bin/env bash
# Makes the benchmark corpus: camera-like photographs (cloudy colour detail, a few hard-edged
# shapes and sensor-like noise) of 12 and 24 megapixels, baseline 4:2:0 at quality 92, plus
# progressive and greyscale ones, and one whose header claims 30000 x 30000 pixels.
# The photographs are generated, never stored in git. Usage: make-corpus.sh [FOLDER]
# (default build/bench-corpus). Takes about two minutes; existing files are kept.
set -euo pipefail
out=${1:-build/bench-corpus}
mkdir -p "$out"
convert=/usr/bin/convert  # Debian's ImageMagick; another "convert" on PATH may be something else

# photo SEED WIDTH HEIGHT: a camera-like picture as PPM on stdout.
photo() {
  local seed=$1 w=$2 h=$3
  "$convert" -seed "$seed" -size "${w}x${h}" plasma:fractal \
    -fill 'rgba(250,240,220,0.8)' -draw "circle $((w/3)),$((h/2)) $((w/3+h/6)),$((h/2))" \
    -fill 'rgba(20,30,60,0.7)' -draw "rectangle $((w*3/5)),$((h/5)) $((w*4/5)),$((h*3/5))" \
    -stroke black -strokewidth 3 -draw "line 0,$((h-1)) $((w-1)),$((h/3))" \
    -attenuate 0.6 +noise Gaussian ppm:-
}

# make NAME SEED WIDTH HEIGHT [cjpeg options...]
make() {
  local name=$1 seed=$2 w=$3 h=$4
  shift 4
  [ -s "$out/$name" ] && return 0
  echo "making $name (${w}x${h} $*)"
  photo "$seed" "$w" "$h" | cjpeg -quality 92 -sample 2x2 "$@" -outfile "$out/$name.part"
  mv "$out/$name.part" "$out/$name"
}

make c12-1.jpg 1 4000 3000
make c12-2.jpg 2 4000 3000
make c24-1.jpg 3 6000 4000
make c24-2.jpg 4 6000 4000
make c24-3.jpg 5 6000 4000
make p12.jpg 6 4000 3000 -progressive
make p24.jpg 7 6000 4000 -progressive
make g12.jpg 8 4000 3000 -grayscale
make g24.jpg 9 6000 4000 -grayscale

# A baseline photograph whose frame header claims 30000 x 30000 pixels while its data holds
# a 1024 x 1024 picture: decoders take the size from the header and make up the rest.
if [ ! -s "$out/claims-30000.jpg" ]; then
  echo "making claims-30000.jpg"
  photo 10 1024 1024 | cjpeg -quality 92 -sample 2x2 -outfile "$out/small.part"
  python3 - "$out/small.part" "$out/claims-30000.jpg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
sof = data.index(b'\xff\xc0')
data[sof + 5:sof + 9] = (30000).to_bytes(2, 'big') * 2  # height, then width
open(sys.argv[2], 'wb').write(data)
PY
  rm "$out/small.part"
fi
ls -l "$out"
