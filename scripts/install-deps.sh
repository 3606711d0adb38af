#!/usr/bin/env bash
# Installs the Debian packages Pixelquarry needs, and only those that are missing, so that
# running it again costs nothing. Usage:
#   install-deps.sh [build|test|test-all|bench|docs|package|drawing]
#   build    what building and starting the program needs (scripts/run.sh)
#   test     that, and what the quick tests need (scripts/test.sh)
#   test-all that, and what every stage needs (scripts/test.sh --all)
#   bench    that, GoogleTest, the benchmark library and the tools the benchmarks compare with
#   docs     that, and the virtual display and window manager of scripts/screenshots.sh
#   package  that, and the packaging tools of scripts/package.sh
#   drawing  only what the picture scripts of resources/ draw with: ImageMagick and DejaVu fonts
set -euo pipefail
what=${1:-build}

# The compiler and libraries of the two programs (libexif for the orientation and LittleCMS for
# the colours of photos); ImageMagick draws run.sh's demo photos, and the window's labels are
# laid out for Liberation Sans; scdoc writes the manual pages.
packages=(g++ cmake ninja-build pkg-config libjpeg62-turbo-dev libexif-dev liblcms2-dev
          qt6-base-dev imagemagick fonts-dejavu-core fonts-liberation scdoc)
case "$what" in
  build) ;;
  test|test-all)
    # GoogleTest, the format check, the packaging checks (manual pages, desktop entry,
    # AppStream); libjpeg-turbo-progs and python3 make the hostile corpus.
    packages+=(libgtest-dev clang-format man-db desktop-file-utils appstream
               libjpeg-turbo-progs python3)
    if [ "$what" = test-all ]; then
      # The browser tests run headless Chromium and Debian's Firefox ESR on node; one node
      # that came from elsewhere is used as it is. libgs-common: the CMYK press profile the
      # CMYK browser test embeds in its photos.
      packages+=(chromium firefox-esr xvfb xauth libgs-common)
      command -v node >/dev/null 2>&1 || packages+=(nodejs)
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      # valgrind, clang and its runtimes, and dpkg-dev (apt-get source of libjpeg-turbo) for
      # the stages with builds of their own; GNU parallel runs the README's scale-out example.
      packages+=(valgrind clang libclang-rt-14-dev dpkg-dev parallel)
      # The README's recipes for more than one machine, run by the slow tests on this one:
      # OpenSSH servers in network namespaces of their own (ip, reached through nc), and a
      # one-machine Slurm cluster with its munge. The tests start and stop every daemon
      # themselves; the packages' own services are not used.
      packages+=(openssh-server openssh-client netcat-openbsd iproute2 slurm-wlm munge)
    fi
    ;;
  # bench/README.md configures the default build, which takes in the tests. The gallery makers of
  # the whole-gallery benchmark come with what they need to run (fgallery its colour tool,
  # thumbsup GraphicsMagick); thumbsup itself comes from npm, see bench/. vipsthumbnail is the
  # smoothing thumbnailer --smooth is measured against, and the wallpapers are the real
  # photographs of its quality table.
  bench)
    packages+=(libgtest-dev libbenchmark-dev libjpeg-turbo-progs hyperfine time
               python3 igal2 llgal lazygal fgallery liblcms2-utils graphicsmagick
               libimage-exiftool-perl make icc-profiles-free libvips-tools
               plasma-workspace-wallpapers)
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  docs) packages+=(xvfb xauth icewm) ;;
  drawing) packages=(imagemagick fonts-dejavu-core) ;;
  package) packages+=(dpkg-dev file lintian) ;;
  *) echo "usage: $0 [build|test|test-all|bench|docs|package|drawing]" >&2; exit 2 ;;
esac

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
