#!/usr/bin/env bash
# Builds Debian's own libexif source package (the library that reads a photo's orientation)
# with clang's AddressSanitizer and UndefinedBehaviorSanitizer and libFuzzer's coverage, as a
# static library, so that the Exif fuzz target is guided by, and sees faults inside, libexif.
#
# Usage: build-sanitised-libexif.sh [DEST]   (default: build-fuzz/libexif)
# DEST receives include/, lib/libexif.a and lib/pkgconfig/libexif.pc; a second call finds them
# and does nothing. Needs: bash scripts/install-deps.sh test-all (clang, dpkg-dev, make).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build-fuzz/libexif}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
stamp="$dest/built-with"
if [ -f "$dest/lib/libexif.a" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$flags" ]; then
  exit 0
fi

bash "$root/scripts/enable-deb-src.sh"

work="$dest.src"
rm -rf "$work" "$dest"
mkdir -p "$work"
(cd "$work" && apt-get source -qq libexif >/dev/null)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libexif-*' | head -1)
[ -n "$source_dir" ] || { echo "apt-get source libexif gave no source folder" >&2; exit 1; }

# The library's few C files are compiled straight, without its autotools build: a config.h
# of our own (no translations) and the one generated header, which only includes stdint.h.
mkdir -p "$dest/include/libexif" "$dest/lib/pkgconfig" "$work/objects"
printf '#define GETTEXT_PACKAGE "libexif-12"\n#define LOCALEDIR "/usr/share/locale"\n#define HAVE_LOCALTIME_R 1\n' \
  >"$source_dir/config.h"
printf '#include <stdint.h>\n' >"$source_dir/libexif/_stdint.h"
for file in "$source_dir"/libexif/*.c "$source_dir"/libexif/*/*.c; do
  object="$work/objects/$(basename "$(dirname "$file")")-$(basename "$file" .c).o"
  clang $flags -w -I"$source_dir" -c "$file" -o "$object" &
  [ "$(jobs -r | wc -l)" -lt "$(nproc)" ] || wait -n
done
wait
ar rcs "$dest/lib/libexif.a" "$work"/objects/*.o
cp "$source_dir"/libexif/*.h "$dest/include/libexif/"
version=$(basename "$source_dir" | sed 's/^libexif-//')
cat >"$dest/lib/pkgconfig/libexif.pc" <<PC
Name: libexif
Description: libexif built with the sanitizers for the fuzz targets
Version: $version
Libs: -L$dest/lib -lexif
Cflags: -I$dest/include
PC
rm -rf "$work"
echo "$flags" >"$stamp"
echo "Sanitised libexif ($(basename "$source_dir")) in $dest"
