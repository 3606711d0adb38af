#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, command line, window and
# browser tests) through CTest; then the checks that need other builds or tools, each a script
# of its own: valgrind over the folder-run tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh" test
if [ -f "$root/tests/browser/package-lock.json" ]; then
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
bash "$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$(nproc)")
bash "$root/scripts/test-valgrind.sh"
