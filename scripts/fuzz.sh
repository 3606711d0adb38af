#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, AddressSanitizer and UBSan, against a
# libjpeg-turbo and a libexif built with the same sanitizers) and runs each for SECONDS, as
# many at a time as there are cores.
#
# Usage: fuzz.sh [SECONDS] [TARGET...]   (default: 60 s, thumbnail_fuzzer, pages_fuzzer and
# exif_fuzzer)
# Inputs that grow coverage are kept in build-fuzz/corpus/TARGET, so a later run goes on
# from there; a crashing input is written to build-fuzz/findings/ and the script fails.
# The photo fuzzer starts from the hostile corpus (tests/data/hostile), small photos of every
# kind (fuzz/photo-seeds, made by fuzz/make-photo-seeds.sh) and a dictionary of JPEG markers
# (fuzz/jpeg.dict); it leaves out photos of more than 256 x 256 pixels. PIXELQUARRY_FUZZ_SEEDS
# names other seed folders instead, and
# PIXELQUARRY_FUZZ_FLAGS adds libFuzzer options (say "-fork=1 -ignore_timeouts=1").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PIXELQUARRY_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(thumbnail_fuzzer pages_fuzzer exif_fuzzer)

bash "$root/scripts/build-sanitised-libjpeg.sh" "$build/libjpeg-turbo"
bash "$root/scripts/build-sanitised-libexif.sh" "$build/libexif"
sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
PKG_CONFIG_PATH="$build/libexif/lib/pkgconfig" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DJPEG_INCLUDE_DIR="$build/libjpeg-turbo/include" \
  -DJPEG_LIBRARY="$build/libjpeg-turbo/lib/libjpeg.a" \
  -DPIXELQUARRY_BUILD_UI=OFF -DPIXELQUARRY_BUILD_TESTS=OFF -DPIXELQUARRY_BUILD_BENCH=OFF \
  -DPIXELQUARRY_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

mkdir -p "$build/findings" "$build/logs"
run_target() {
  local target=$1 corpus="$build/corpus/$1" options=()
  mkdir -p "$corpus"
  case "$target" in
    thumbnail_fuzzer) options=(-dict="$root/fuzz/jpeg.dict" -max_len=131072) ;;
    pages_fuzzer) options=(-dict="$root/fuzz/pages.dict") ;;
    exif_fuzzer) options=(-max_len=65533) ;;
  esac
  local seeds=()
  if [ "$target" = thumbnail_fuzzer ]; then
    # The corpus, less the 65500 x 65500 baseline photo: it takes 2 s in a normal build and
    # many times that with the sanitizers and coverage, and every mutation of it would too.
    seeds=(${PIXELQUARRY_FUZZ_SEEDS:-$build/seeds $root/fuzz/photo-seeds})
    rm -rf "$build/seeds" && mkdir -p "$build/seeds"
    cp "$root"/tests/data/hostile/*.jpg "$build/seeds/"
    rm "$build/seeds/65500x65500-baseline.jpg"
  elif [ "$target" = exif_fuzzer ]; then
    seeds=("$root/fuzz/exif-seeds")
  fi
  # A photo must end within seconds whatever it claims (the decoder's limits), and within
  # 1 GiB of decoder memory, which with the sanitizers' own costs stays below 2.5 GiB.
  "$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    ${PIXELQUARRY_FUZZ_FLAGS:-} \
    "$corpus" "${seeds[@]}" >"$build/logs/$target.log" 2>&1
}

summary() {
  local log="$build/logs/$1.log"
  # The last status line (#N ... cov: C ft: F ...) and the final statistics.
  echo "$1: $(grep -E '^#[0-9]+' "$log" | tail -1)"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" |
    sed "s/^/$1: /"
}

status=0
# The targets run side by side, as many at a time as there are cores.
batch=$(nproc)
for ((first = 0; first < ${#targets[@]}; first += batch)); do
  running=("${targets[@]:first:batch}")
  pids=()
  for target in "${running[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for i in "${!running[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "${running[$i]} found a fault: see $build/logs/${running[$i]}.log" >&2
      status=1
    fi
  done
done
for target in "${targets[@]}"; do summary "$target"; done
[ "$status" -eq 0 ] || tail -n 60 "$build"/logs/*.log >&2
exit "$status"
