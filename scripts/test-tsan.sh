#!/usr/bin/env bash
# Builds the multi-threaded tests and the command line with ThreadSanitizer (gcc) in
# build-tsan/ (or $PIXELQUARRY_TSAN_BUILD_DIR) and runs them: the work queue, folder and
# gallery runs with their workers and flush threads, the signal clean-up, runs racing other
# processes, and the command line's concurrent and killed runs (the program under test is
# built with the sanitizer too, and a report makes it exit with status 66). The first report
# fails the stage. The desktop program, benchmarks and other tests are left out: they add no
# thread of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_TSAN_BUILD_DIR:-$root/build-tsan}
sanitize="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
  -DPIXELQUARRY_BUILD_UI=OFF -DPIXELQUARRY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target generator_tests cli_tests pixelquarry-cli
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
"$build/tests/generator_tests" --gtest_filter='OrderedWorkQueueTest.*:GalleryRunTest.*:FolderRunTest.*:ThumbnailRunTest.*:CreateRequestRunTest.*:SignalCleanupTest.*:OutputFileTest.*:PhotoRaceTest.*:HostileOrderTest.*:FullDiskTest.*:*WorkOrder*'
# The command line's SignalCleanupTest is left out: its child is forked from the test process
# once that has threads, and ThreadSanitizer then never hands the child the signal it waits
# for (the stage hung there). The clean-up's own threads are covered by the generator's
# SignalCleanupTest above.
"$build/tests/cli_tests" --gtest_filter='ConcurrentRunsTest.*:KilledRunTest.*:CliFoldersTest.*:ThumbnailOrderTest.*:CliUpdateTest.*:WholeGalleryTest.*'
