// libjpeg_objects_bench [benchmark flags]
//
// What a fresh libjpeg object per photo and per thumbnail costs next to the thumbnail itself:
// create and destroy a decompress and a compress object, and make whole 90 x 90 thumbnails of
// a 3 x 1 and a 640 x 480 photo (drawn here, encoded by the test suite's EncodeTestJpeg) with one
// ThumbnailCoder.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <benchmark/benchmark.h>

#include <vector>

#include "TestJpeg.h"
#include "jpeg/Thumbnail.h"

namespace {

void DecompressObject(benchmark::State& state) {
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        benchmark::DoNotOptimize(cinfo.mem);
        jpeg_destroy_decompress(&cinfo);
    }
}

void CompressObject(benchmark::State& state) {
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        benchmark::DoNotOptimize(cinfo.mem);
        jpeg_destroy_compress(&cinfo);
    }
}

// A baseline 4:2:0 photo with a little noise, encoded by libjpeg's defaults at quality 92.
std::vector<unsigned char> Photo(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    unsigned seed = 1;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        rgb[i] = static_cast<unsigned char>((i / 3 % width) + (i / 3 / width) + (seed >> 28));
    }
    pqtest::TestJpegOptions options;
    options.quality = 92;
    return pqtest::EncodeTestJpeg(rgb, width, height, 3, options);
}

void Thumbnail(benchmark::State& state) {
    const std::vector<unsigned char> photo =
        Photo(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    pq::ThumbnailCoder coder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(coder.MakeThumbnailBytes(photo.data(), photo.size(), {90, 90}));
    }
}

BENCHMARK(DecompressObject);
BENCHMARK(CompressObject);
BENCHMARK(Thumbnail)->Args({3, 1})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
