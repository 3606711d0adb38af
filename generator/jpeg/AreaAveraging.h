#pragma once

#include <cstdint>
#include <vector>

namespace pq {

// The weights of a smooth thumbnail along one side: thumbnail pixel i is the weighted sum of the
// decoded pixels first[i] .. first[i] + count - 1 (count = start[i + 1] - start[i]) with the
// weights weight[start[i]] ..., divided by `total`, the same for every pixel.
//
// Thumbnail pixel p of n over a side of S photo pixels covers the photo pixels from p * S / n to
// (p + 1) * S / n: its box, photo pixels partly inside it weighted by the part inside. Decoded at
// eighths/8 of the size, decoded pixel j stands for the photo pixels from 8 j / eighths to
// 8 (j + 1) / eighths (the last one ends at S). Measured in 1/(n * eighths) of a photo pixel both
// kinds of edge are whole numbers, so the weights are exact: each is the overlap of a decoded
// pixel with the box, and `total` (S * eighths) is the box's length.
//
// Where n > S the side is point-sampled instead: each thumbnail pixel takes the one photo pixel
// SourceIndexFor picks, weight 1 (the decode is then at full size along it).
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

// The strongest DCT scaling, in eighths (1 to 8), that leaves at least two decoded pixels per
// thumbnail pixel along both sides: a decoded side is ceil(side * eighths / 8) pixels. 8 (no
// scaling) when no reduction does, which includes every photo smaller than its thumbnail along
// a side. `along` and `lines` are the thumbnail's sides along the photo's width and height.
int ScaleEighthsFor(int photoWidth, int photoHeight, int along, int lines);

}  // namespace pq
