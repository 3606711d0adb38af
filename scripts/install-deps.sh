#!/usr/bin/env bash
# Installs the Debian packages Pixelquarry needs, and only those that are missing, so that
# running it again costs nothing. Usage: install-deps.sh [build|test|bench|docs|package]
set -euo pipefail
what=${1:-build}

# The build configures the tests and benchmarks too, so their libraries belong to every mode.
packages=(g++ cmake ninja-build pkg-config libjpeg62-turbo-dev qt6-base-dev imagemagick
          fonts-dejavu-core fonts-liberation libgtest-dev libgmock-dev libbenchmark-dev scdoc)
case "$what" in
  build) ;;
  test) packages+=(chromium xvfb xauth man-db desktop-file-utils appstream) ;;
  bench) packages+=(libjpeg-turbo-progs hyperfine time python3) ;;
  docs) packages+=(xvfb xauth icewm) ;;
  package) packages+=(dpkg-dev file lintian) ;;
  *) echo "usage: $0 [build|test|bench|docs|package]" >&2; exit 2 ;;
esac
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
