#!/usr/bin/env bash
# Builds the Debian package build-package/pixelquarry_<version>_<arch>.deb (or in
# $PIXELQUARRY_PACKAGE_DIR): installs what is missing, builds in Release with Debian's own
# hardening flags, packs with CPack and checks the package with lintian, which fails the
# script on an error and prints its warnings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_PACKAGE_DIR:-$root/build-package}
bash "$root/scripts/install-deps.sh" package

# The dates in the package (changelog, manual pages) are the last commit's, so the same
# sources give the same files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
  export SOURCE_DATE_EPOCH
fi
# Debian's compiler and linker flags with every hardening feature: stack protector, checked
# string and memory functions, read-only relocations bound at start-up.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DPIXELQUARRY_BUILD_TESTS=OFF -DPIXELQUARRY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/pixelquarry_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pixelquarry_*.deb)
echo "Built $deb"
lintian --fail-on error "$deb"
echo "lintian found no error in $deb"
