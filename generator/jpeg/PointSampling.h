#pragma once

#include <cstdint>
#include <vector>

namespace pq {

// The photograph row (or column) that thumbnail row (or column) `index` of `count` copies:
// the one under the centre of the thumbnail pixel, so the picked pixels spread evenly over
// the photograph, rows and columns are dropped when shrinking and repeated when growing, and
// no pixel is ever a mix of two. Needs 0 <= index < count and sourceCount > 0; the result
// is always below sourceCount and never decreases as index grows.
inline int SourceIndexFor(int index, int count, int sourceCount) {
    const std::int64_t twiceCentre = 2 * static_cast<std::int64_t>(index) + 1;
    return static_cast<int>(twiceCentre * sourceCount / (2 * static_cast<std::int64_t>(count)));
}

// SourceIndexFor for every index of a thumbnail side of `count` pixels.
inline std::vector<int> SourceIndices(int count, int sourceCount) {
    std::vector<int> indices(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i)
        indices[static_cast<std::size_t>(i)] = SourceIndexFor(i, count, sourceCount);
    return indices;
}

}  // namespace pq
