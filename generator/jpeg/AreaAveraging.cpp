/*
 * Shrinks a photo by averaging areas, in whole numbers throughout. ScaleEighthsFor picks how far
 * the decoder may reduce the photo, and AreaWeights takes that scale to work out, once per side,
 * which decoded pixels each thumbnail pixel covers and by how much. SumAlong then applies such a
 * table to a decoded row. Its sums are left undivided, so the caller still has to divide by the
 * axis's total. Nothing is kept between calls.
 */
#include "jpeg/AreaAveraging.h"

#include <algorithm>

#include "jpeg/PointSampling.h"

namespace pq {

AxisWeights AreaWeights(int n, int photoPixels, int decodedPixels, int eighths, bool mirrored) {
    AxisWeights axis;
    // With n at zero or below the axis has no pixels, and the loops that would divide by n never
    // run.
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    axis.first.resize(count);
    axis.start.resize(count + 1);
    if (n > photoPixels) {
        for (int i = 0; i < n; ++i) {
            const int source = SourceIndexFor(i, n, photoPixels);
            axis.first[static_cast<std::size_t>(i)] = mirrored ? photoPixels - 1 - source : source;
            axis.start[static_cast<std::size_t>(i)] = i;
            axis.weight.push_back(1);
        }
        axis.start[count] = n;
        axis.total = 1;
        return axis;
    }
    // For 10 photo pixels, n = 3 and 8 eighths, a decoded pixel is 24 long and a box 80: the first
    // box takes weights 24, 24, 24, 8 and the second 16, 24, 24, 16, both adding up to the total
    // of 80.
    const std::int64_t s = photoPixels;
    const std::int64_t m = eighths;
    const std::int64_t end = s * m * n;              // the photo's far edge
    const std::int64_t pixel = 8 * std::int64_t{n};  // a decoded pixel's length
    for (int i = 0; i < n; ++i) {
        const std::int64_t p = mirrored ? n - 1 - i : i;
        const std::int64_t from = p * s * m, to = (p + 1) * s * m;
        const int firstPixel = static_cast<int>(from / pixel);
        // Rounded up, then one back, so a box ending exactly on a pixel edge does not take in the
        // next pixel with weight 0.
        const int lastPixel =
            std::min(decodedPixels - 1, static_cast<int>((to + pixel - 1) / pixel) - 1);
        axis.first[static_cast<std::size_t>(i)] = firstPixel;
        axis.start[static_cast<std::size_t>(i)] = static_cast<int>(axis.weight.size());
        for (int j = firstPixel; j <= lastPixel; ++j) {
            const std::int64_t left = std::max(from, j * pixel);
            const std::int64_t right = std::min({to, (j + 1) * pixel, end});
            axis.weight.push_back(std::max<std::int64_t>(right - left, 0));
        }
    }
    axis.start[count] = static_cast<int>(axis.weight.size());
    axis.total = s * m;
    axis.inner = pixel;
    return axis;
}

namespace {

// The inner taps share one weight, so they are added plainly and multiplied once: the sum
// costs little more per decoded pixel than reading it. Made per number of samples, so that
// each pixel's samples are added in registers.
template <int Channels>
void SumAlongChannels(const AxisWeights& axis, const unsigned char* pixels, std::int64_t* out) {
    const std::size_t n = axis.first.size();
    const int* start = axis.start.data();
    const int* first = axis.first.data();
    const std::int64_t* weight = axis.weight.data();
    const std::int64_t innerWeight = axis.inner;
    for (std::size_t k = 0; k < n; ++k) {
        const int from = start[k], to = start[k + 1];
        const unsigned char* p = pixels + Channels * static_cast<std::size_t>(first[k]);
        const std::int64_t w = weight[from];
        std::int64_t sum[Channels];
        for (int c = 0; c < Channels; ++c) sum[c] = w * p[c];
        // A lone tap is both first and last, so adding the last one here too would count it twice.
        if (to - from > 1) {
            std::uint32_t inner[Channels] = {};
            const unsigned char* end = p + Channels * static_cast<std::size_t>(to - from - 1);
            for (const unsigned char* q = p + Channels; q < end; q += Channels) {
                for (int c = 0; c < Channels; ++c) inner[c] += q[c];
            }
            const std::int64_t last = weight[to - 1];
            for (int c = 0; c < Channels; ++c) sum[c] += innerWeight * inner[c] + last * end[c];
        }
        for (int c = 0; c < Channels; ++c) out[Channels * k + c] = sum[c];
    }
}

}  // namespace

void SumAlong(const AxisWeights& axis, const unsigned char* pixels, int channels,
              std::int64_t* out) {
    // Any count other than 1 is read as 3 samples a pixel.
    if (channels == 1) {
        SumAlongChannels<1>(axis, pixels, out);
    } else {
        SumAlongChannels<3>(axis, pixels, out);
    }
}

int ScaleEighthsFor(int photoWidth, int photoHeight, int along, int lines) {
    // Smallest scale first, so the first fit is the cheapest decode: 1000 x 750 for 90 x 68 fails
    // at 1 (125 is below 180) and passes at 2 (250 x 188).
    for (int eighths = 1; eighths < 8; ++eighths) {
        const std::int64_t decodedWidth = (std::int64_t{photoWidth} * eighths + 7) / 8;
        const std::int64_t decodedHeight = (std::int64_t{photoHeight} * eighths + 7) / 8;
        if (decodedWidth >= 2 * std::int64_t{along} && decodedHeight >= 2 * std::int64_t{lines})
            return eighths;
    }
    return 8;
}

}  // namespace pq
