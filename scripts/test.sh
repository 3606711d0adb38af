#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, command line, window and
# browser tests) through CTest, those labelled "slow" (the failing-call loops) in a stage of
# their own after the others; then the checks that need other builds or tools, each a script
# of its own: valgrind over the folder-run tests, and each libFuzzer target for 60 seconds
# against a libjpeg-turbo built with AddressSanitizer and UBSan, the whole suite built with
# AddressSanitizer and UBSan, and the multi-threaded tests built with ThreadSanitizer. Before
# anything is built, every C++ file is checked against .clang-format. Each stage prints its
# time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

bash "$root/scripts/install-deps.sh" test
if [ -f "$root/tests/browser/package-lock.json" ]; then
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
stage format bash "$root/scripts/check-format.sh"
stage build bash "$root/scripts/build.sh"
stage ctest bash -c 'cd "$1" && ctest --output-on-failure --no-tests=error -LE slow -j "$(nproc)"' _ "$build"
stage slow bash -c 'cd "$1" && ctest --output-on-failure --no-tests=error -L slow -j "$(nproc)"' _ "$build"
stage valgrind bash "$root/scripts/test-valgrind.sh"
stage fuzz bash "$root/scripts/fuzz.sh" 60
stage asan bash "$root/scripts/test-asan.sh"
stage tsan bash "$root/scripts/test-tsan.sh"
