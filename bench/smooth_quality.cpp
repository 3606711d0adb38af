// smooth_quality WIDTH HEIGHT PHOTO...
//     For each photo, how far its thumbnail is from the exact area average of the photo at full
//     resolution: the mean difference per sample (0 to 255) of the point-sampled thumbnail
//     (the default) and of the smooth one (--smooth), both before encoding. The full-resolution
//     picture is the decoder's own at full size (box of one pixel: the photo's pixels, colour
//     converted, greys as their 8-bit samples); its average is taken here in floating point.
//     Prints one Markdown row per photo, then the mean over them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <pixelquarry/Failure.h>

#include "ReadPhoto.h"
#include "jpeg/PhotoDecoder.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture Decode(const std::vector<unsigned char>& bytes, int width, int height, bool smooth) {
    pq::PhotoDecoder decoder;
    decoder.ReadHeader(bytes.data(), bytes.size());
    Picture p{width, height,
              std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
    if (smooth) {
        decoder.DecodeAveraged(width, height, p.rgb.data());
    } else {
        decoder.DecodeSampled(width, height, p.rgb.data());
    }
    return p;
}

// Exact box average of `full` down to width x height (sides no larger than the photo's).
std::vector<double> Average(const Picture& full, int width, int height) {
    auto weights = [](int n, int source) {
        std::vector<std::vector<std::pair<int, double>>> boxes(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double from = double(i) * source / n, to = double(i + 1) * source / n;
            for (int x = static_cast<int>(std::floor(from)); x < source && x < to; ++x) {
                const double part = std::min(to, x + 1.0) - std::max(from, double(x));
                if (part > 0) boxes[static_cast<std::size_t>(i)].push_back({x, part});
            }
        }
        return boxes;
    };
    const auto columns = weights(width, full.width), rows = weights(height, full.height);
    // Columns first, row by row, then rows.
    std::vector<double> across(static_cast<std::size_t>(full.height) * width * 3);
    for (int y = 0; y < full.height; ++y) {
        for (int tx = 0; tx < width; ++tx) {
            double sum[3] = {0, 0, 0}, weight = 0;
            for (const auto& [x, w] : columns[static_cast<std::size_t>(tx)]) {
                const unsigned char* p =
                    &full.rgb[(static_cast<std::size_t>(y) * full.width + x) * 3];
                for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
                weight += w;
            }
            for (int c = 0; c < 3; ++c)
                across[(static_cast<std::size_t>(y) * width + tx) * 3 + c] = sum[c] / weight;
        }
    }
    std::vector<double> out(static_cast<std::size_t>(width) * height * 3);
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            double sum[3] = {0, 0, 0}, weight = 0;
            for (const auto& [y, w] : rows[static_cast<std::size_t>(ty)]) {
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * across[(static_cast<std::size_t>(y) * width + tx) * 3 + c];
                weight += w;
            }
            for (int c = 0; c < 3; ++c)
                out[(static_cast<std::size_t>(ty) * width + tx) * 3 + c] = sum[c] / weight;
        }
    }
    return out;
}

// The photo's size as its frame header gives it (a well-formed photo is assumed).
void PhotoSize(const std::vector<unsigned char>& bytes, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    width = static_cast<int>(cinfo.image_width);
    height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
}

double MeanDifference(const Picture& thumbnail, const std::vector<double>& reference) {
    double sum = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        sum += std::abs(thumbnail.rgb[i] - reference[i]);
    return sum / static_cast<double>(reference.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: smooth_quality WIDTH HEIGHT PHOTO...\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    std::printf(
        "| photo | pixels | default | --smooth | default / smooth |\n|---|---|---:|---:|---:|\n");
    double sumDefault = 0, sumSmooth = 0;
    int count = 0;
    try {
        for (int i = 3; i < argc; ++i) {
            const std::vector<unsigned char> bytes = ReadPhoto(argv[i]);
            int photoWidth = 0, photoHeight = 0;
            PhotoSize(bytes, photoWidth, photoHeight);
            const Picture full = Decode(bytes, photoWidth, photoHeight, true);
            const std::vector<double> reference = Average(full, width, height);
            const double plain = MeanDifference(Decode(bytes, width, height, false), reference);
            const double smooth = MeanDifference(Decode(bytes, width, height, true), reference);
            std::printf("| %s | %dx%d | %.2f | %.2f | %.1f |\n", argv[i], photoWidth, photoHeight,
                        plain, smooth, plain / smooth);
            sumDefault += plain, sumSmooth += smooth, ++count;
        }
    } catch (const pq::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::printf("| mean of %d | | %.2f | %.2f | %.1f |\n", count, sumDefault / count,
                sumSmooth / count, sumDefault / sumSmooth);
    return 0;
}
