#!/usr/bin/env bash
# Builds Debian's own libjpeg-turbo source package (the library the program uses) with clang's
# AddressSanitizer and UndefinedBehaviorSanitizer and libFuzzer's coverage, as a static
# library, so that the fuzz targets also see faults inside libjpeg. Our sanitizer builds with
# the system library cannot: its code is not instrumented.
#
# Usage: build-sanitised-libjpeg.sh [DEST]   (default: build-fuzz/libjpeg-turbo)
# DEST receives include/ and lib/libjpeg.a; a second call finds them and does nothing.
# Needs: bash scripts/install-deps.sh test-all (clang, dpkg-dev for apt-get source, cmake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build-fuzz/libjpeg-turbo}
# Comparison tracing (part of fuzzer-no-link) is left out of the library as a whole: in the
# Huffman decoder, inverse DCT and upsampling loops it compares every sample and took 60 % of
# the photo fuzzer's time. The marker reader keeps it (below), since that is where a fuzzer
# must guess lengths and codes that no dictionary holds.
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O2 -fno-sanitize-coverage=trace-cmp"
marker_flags="${flags% -fno-sanitize-coverage=trace-cmp}"
stamp="$dest/built-with"
if [ -f "$dest/lib/libjpeg.a" ] && [ -f "$dest/include/jpegint.h" ] &&
  [ "$(cat "$stamp" 2>/dev/null)" = "$flags" ]; then
  exit 0
fi

bash "$root/scripts/enable-deb-src.sh"

work="$dest.src"
rm -rf "$work" "$dest"
mkdir -p "$work" "$dest/include" "$dest/lib"
(cd "$work" && apt-get source -qq libjpeg-turbo >/dev/null)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
[ -n "$source_dir" ] || { echo "apt-get source libjpeg-turbo gave no source folder" >&2; exit 1; }

# No SIMD: the assembly is not instrumented, while its C equivalents are.
CC=clang cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="$flags" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=OFF >/dev/null
cmake --build "$work/build" --target jpeg-static -j "$(nproc)" >/dev/null
for unit in jdmarker jdinput jdapimin; do
  clang $marker_flags -I"$work/build" -I"$source_dir" -c "$source_dir/$unit.c" -o "$work/$unit.c.o"
  member=$(ar t "$work/build/libjpeg.a" | grep -x "$unit.c.o") ||
    { echo "libjpeg.a has no member $unit.c.o" >&2; exit 1; }
  (cd "$work" && ar r "$work/build/libjpeg.a" "$member")
done
cp "$work/build/libjpeg.a" "$dest/lib/"
# jpegint.h: the decoder reaches two of libjpeg's internal method pointers (BlockSkipping.h).
cp "$work/build/jconfig.h" "$source_dir/jpeglib.h" "$source_dir/jmorecfg.h" \
  "$source_dir/jerror.h" "$source_dir/jpegint.h" "$dest/include/"
rm -rf "$work"
echo "$flags" >"$stamp"
echo "Sanitised libjpeg-turbo ($(basename "$source_dir")) in $dest"
