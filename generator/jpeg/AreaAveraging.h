#pragma once

#include <cstdint>
#include <vector>

namespace pq {

// Exact weights of a smooth thumbnail along one side: pixel i sums decoded pixels first[i] ...
// with weight[start[i]] ..., over `total` (the arithmetic: "Decoding a photograph" in
// docs/ARCHITECTURE.md). Point-sampled, weight 1, where the thumbnail is larger.
struct AxisWeights {
    std::vector<int> first;  // per thumbnail pixel
    std::vector<int> start;  // per thumbnail pixel, and one more: into `weight`
    std::vector<std::int64_t> weight;
    std::int64_t total = 1;
    // The weight of every tap between a pixel's first and last: a decoded pixel inside the box
    // is covered whole (only the photo's last one is shorter, and it is always a last tap).
    std::int64_t inner = 0;
};

// `mirrored`: thumbnail pixel i covers the box of pixel n - 1 - i, as a turned photo shows it
// (for a point-sampled side, the photo pixel S - 1 - SourceIndexFor(i), as the default
// thumbnails mirror).
AxisWeights AreaWeights(int n, int photoPixels, int decodedPixels, int eighths, bool mirrored);

// The strongest DCT scaling in eighths (1 to 8) leaving two decoded pixels per thumbnail pixel
// each way; `along`, `lines`: the thumbnail's sides along the photo's width and height.
int ScaleEighthsFor(int photoWidth, int photoHeight, int along, int lines);

}  // namespace pq
