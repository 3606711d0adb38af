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

filter='FolderRun*:*Thumbnail*:HostileOrder*'
valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --suppressions="$root/scripts/valgrind.supp" \
  --track-origins=yes --quiet "$tests" --gtest_filter="$filter" --gtest_brief=1
