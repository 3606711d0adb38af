#!/usr/bin/env bash
# Takes the pictures of the desktop program shown in the README: the main window, the progress
# window during a Create request and the about box. The real windows run on a virtual X display
# (Xvfb) under a small window manager, so the pictures show the window frames too. IceWM is
# taken because it draws only the caption buttons that a window asks for (some light window
# managers add minimise and maximise buttons to every window).
# Writes docs/main-window.png, docs/progress-window.png and docs/about-box.png at 96 dpi, and
# the same pictures at twice the size (QT_SCALE_FACTOR=2) as docs/*@2x.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh" docs
bash "$root/scripts/build.sh" pixelquarry-tour

# A small photo folder with a few subfolders. The photographs are large, so that a request
# lasts long enough to be seen.
# A fixed place, so the folder list in the pictures is the same every time.
work=/tmp/pixelquarry-demo
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
trip="$work/Photos/Summer trip"
mkdir -p "$trip/Beach" "$trip/Mountains" "$trip/Old town"
/usr/bin/convert -size 3000x2000 gradient:'#3c5a78-#e8b04a' -quality 90 "$trip/IMG_0001.jpg"
for i in $(seq 2 24); do cp "$trip/IMG_0001.jpg" "$trip/$(printf 'IMG_%04d.jpg' "$i")"; done

# The window manager without its task bar, with a settings folder of its own.
export ICEWM_PRIVCFG="$work/icewm"
mkdir -p "$ICEWM_PRIVCFG"
printf 'ShowTaskBar=0\nTaskBarAutoHide=0\n' >"$ICEWM_PRIVCFG/preferences"

mkdir -p "$root/docs"
# The tour needs the window manager to be up before the first window maps.
tour() {
  local screen=$1 suffix=$2
  xvfb-run --auto-servernum --server-args="-screen 0 ${screen}x24 -dpi 96" \
    bash -c 'icewm >/dev/null 2>&1 & sleep 1; exec "$0" "$1" "$2" "$3"' \
    "$build/ui/pixelquarry-tour" "$trip" "$root/docs" "$suffix"
}
tour 1024x768 ""
QT_SCALE_FACTOR=2 tour 2048x1536 "@2x"
