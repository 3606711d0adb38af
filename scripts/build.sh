#!/usr/bin/env bash
# Configures and builds into build/ (or $PIXELQUARRY_BUILD_DIR) with Ninja.
# Usage: build.sh [TARGET ...]
# Without targets it builds everything, the tests and benchmarks included. With targets it
# builds only those; a build folder configured for the first time this way leaves the tests
# out, so that it needs none of their libraries (the test command turns them on later).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_BUILD_DIR:-$root/build}

options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=()
if [ $# -eq 0 ]; then
  options+=(-DPIXELQUARRY_BUILD_TESTS=ON -DPIXELQUARRY_BUILD_BENCH=ON)
else
  for target in "$@"; do targets+=(--target "$target"); done
  [ -f "$build/CMakeCache.txt" ] || options+=(-DPIXELQUARRY_BUILD_TESTS=OFF)
fi
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
