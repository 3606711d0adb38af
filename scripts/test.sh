#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests.
#
#   bash scripts/test.sh         the quick tier, for every change: the C++ files against
#                                .clang-format and the generator's includes against its parts'
#                                order (check-floors.sh), the build, and every CTest suite not labelled
#                                "slow" (unit, command-line, window and packaging tests)
#   bash scripts/test.sh --all   every stage: the quick tier, then the "slow" tests (the
#                                failing-call loops, the browser tests, the window tests at
#                                twice the size), valgrind over the folder-run tests, each
#                                libFuzzer target for 60 seconds against a libjpeg-turbo built
#                                with AddressSanitizer and UBSan, the whole suite built with
#                                AddressSanitizer and UBSan, and the multi-threaded tests built
#                                with ThreadSanitizer. CI runs this one.
#
# Each stage prints its time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}

all=false
case "${1:-}" in
  "") ;;
  --all) all=true ;;
  *) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

if $all; then
  bash "$root/scripts/install-deps.sh" test-all
  if [ -f "$root/tests/browser/package-lock.json" ]; then
    (cd "$root/tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
  fi
else
  bash "$root/scripts/install-deps.sh" test
fi
stage format bash -c 'bash "$1/scripts/check-format.sh" && bash "$1/scripts/check-floors.sh"' _ "$root"
stage build bash "$root/scripts/build.sh"
stage ctest bash -c 'cd "$1" && ctest --output-on-failure --no-tests=error -LE slow -j "$(nproc)"' _ "$build"
$all || exit 0
stage slow bash -c 'cd "$1" && ctest --output-on-failure --no-tests=error -L slow -j "$(nproc)"' _ "$build"
stage valgrind bash "$root/scripts/test-valgrind.sh"
stage fuzz bash "$root/scripts/fuzz.sh" 60
stage asan bash "$root/scripts/test-asan.sh"
stage tsan bash "$root/scripts/test-tsan.sh"
