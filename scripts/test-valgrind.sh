#!/usr/bin/env bash
# Runs the folder-run and thumbnail tests of the normal build under valgrind's memcheck.
# The system libjpeg is not built with our sanitizers, so this is what sees a fault inside
# it (a read of freed memory, say) that leaves the output bytes unchanged. Any error fails.
# Usage: test-valgrind.sh   (after scripts/build.sh; reuses build/ or $PIXELQUARRY_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}
tests="$build/tests/generator_tests"
[ -x "$tests" ] || { echo "no $tests: run scripts/build.sh first" >&2; exit 1; }

# The decoder-limit tests are left out: they decode photos claiming pictures of hundreds of
# megapixels up to their limits, as long as all the others together even without memcheck, and
# libjpeg's code on those paths runs in the fuzz targets against a libjpeg built with
# AddressSanitizer.
# The photograph's cost and the up-to-date check read headers through libjpeg as well.
filter='FolderRun*:GalleryRun*:*Thumbnail*:HostileOrder*:PhotoCost*:UpToDate*:-ThumbnailLimitsTest.*'
# The smooth thumbnails' exactness table compares every photo kind with a full decode of its own,
# about eight minutes under memcheck. Memory faults in libjpeg's scaled decode depend on the
# sampling and the decode kind, not on the turn or the restart interval, so memcheck sees the
# kinds that take different paths through it (4:2:0, 4:2:2, 4:1:1, 4:1:0, grey, progressive,
# CMYK with and without Adobe's segment); the whole table and the orientation table run in the
# other stages.
for kind in Sampling1x1 Sampling1x2 AllComponents2x2 AllComponents1x2 Mixed2x1And1x2 StoredAsRgb \
            Greyscale2x2 RestartEveryRow RestartEvery7Blocks Progressive444 ProgressiveGreyscale \
            Arithmetic Quality20 Quality100 Ycck; do
  filter+=":Kinds/SmoothThumbnailTest.*/$kind"
done
filter+=':SmoothThumbnailOrientationTest.*'
# libjpeg-turbo's SIMD kernels work on whole vectors, padding included, and memcheck reports
# their reads of never-written padding bytes by the hundred; the results do not depend on
# them. Its C code does the same work and memcheck follows it exactly, so the library runs
# without SIMD here: a read of freed or unwritten memory in libjpeg's own logic still fails.
JSIMD_FORCENONE=1 valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --suppressions="$root/scripts/valgrind.supp" \
  --track-origins=yes --quiet "$tests" --gtest_filter="$filter" --gtest_brief=1
