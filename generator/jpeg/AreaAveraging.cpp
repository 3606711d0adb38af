/*
 * Works out how a photo is shrunk by averaging: how far the decode may scale it down, and how much
 * each decoded pixel then counts in a thumbnail pixel. Weights are whole-number overlaps on a
 * common length scale, so no fraction is lost.
 */
#include "jpeg/AreaAveraging.h"

#include <algorithm>

#include "jpeg/PointSampling.h"

namespace pq {

AxisWeights AreaWeights(int n, int photoPixels, int decodedPixels, int eighths, bool mirrored) {
    AxisWeights axis;
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    axis.first.resize(count);
    axis.start.resize(count + 1);
    // The indices here count photo pixels, so they need an unscaled decode. ScaleEighthsFor
    // returns 8 for such a side, since a decode no larger than the photo cannot hold twice `n`
    // pixels.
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
    // With 10 photo pixels, `n` 4 and `eighths` 8, a decoded pixel is 32 long and a thumbnail
    // pixel 80: the first gets weights 32, 32, 16 and the second 16, 32, 32, each adding up to
    // `total`.
    const std::int64_t s = photoPixels;
    const std::int64_t m = eighths;
    const std::int64_t end = s * m * n;              // the photo's far edge
    const std::int64_t pixel = 8 * std::int64_t{n};  // a decoded pixel's length
    for (int i = 0; i < n; ++i) {
        const std::int64_t p = mirrored ? n - 1 - i : i;
        const std::int64_t from = p * s * m, to = (p + 1) * s * m;
        const int firstPixel = static_cast<int>(from / pixel);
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

// For 4000 x 3000 shrunk to 300 x 225, one eighth decodes only 500 columns, short of 600; two
// eighths give 1000 x 750, so the result is 2.
int ScaleEighthsFor(int photoWidth, int photoHeight, int along, int lines) {
    for (int eighths = 1; eighths < 8; ++eighths) {
        const std::int64_t decodedWidth = (std::int64_t{photoWidth} * eighths + 7) / 8;
        const std::int64_t decodedHeight = (std::int64_t{photoHeight} * eighths + 7) / 8;
        if (decodedWidth >= 2 * std::int64_t{along} && decodedHeight >= 2 * std::int64_t{lines})
            return eighths;
    }
    return 8;
}

}  // namespace pq
