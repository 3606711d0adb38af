#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pixelquarry. With a display it opens the
# window; without one it makes a demo folder of generated photos, runs the command line on
# it and prints where the gallery is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh" build
bash "$root/scripts/build.sh" pixelquarry pixelquarry-cli

if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$build/ui/pixelquarry" ]; then
  exec "$build/ui/pixelquarry" "$@"
fi

demo=$root/demo
mkdir -p "$demo"
for i in 1 2 3 4 5 6; do
  photo=$demo/photo_$i.jpg
  [ -f "$photo" ] || /usr/bin/convert -seed "$i" -size 800x600 plasma:fractal -blur 0x1 \
    -quality 90 "$photo"
done
# The command line prints the gallery's address itself.
"$build/cli/pixelquarry-cli" "$@" "$demo"
