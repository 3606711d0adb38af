/*
 * Holds pq::SourceIndices to picks worked out beforehand. The rows agree with one rule: pick i is
 * (2 * i + 1) * sourceCount / (2 * count), rounded down, the source pixel under the centre of the
 * i-th of count equal parts.
 */
#include <gtest/gtest.h>

#include "jpeg/PointSampling.h"

namespace {

struct SamplingRow {
    const char* name;
    int count;
    int sourceCount;
    std::vector<int> expected;
};

// Shrinking 10 to 4 gives 10 / 8, 30 / 8, 50 / 8 and 70 / 8, so 1, 3, 6 and 8. In the last row the
// product 5 * 2147483647 no longer fits in 32 bits.
TEST(ThumbnailSamplingTest, PicksThePixelUnderEachCentre) {
    const std::vector<SamplingRow> rows = {
        {"shrink 10 to 4", 4, 10, {1, 3, 6, 8}},
        {"grow 2 to 5 repeats", 5, 2, {0, 0, 1, 1, 1}},
        {"same size is identity", 6, 6, {0, 1, 2, 3, 4, 5}},
        {"1 from 1", 1, 1, {0}},
        {"1 from 7 takes the middle", 1, 7, {3}},
        {"3 from 1 repeats it", 3, 1, {0, 0, 0}},
        {"3 from 17, not a multiple of 8", 3, 17, {2, 8, 14}},
        {"5 from 23, not a multiple of 16", 5, 23, {2, 6, 11, 16, 20}},
        {"grow 3 to 8", 8, 3, {0, 0, 0, 1, 1, 2, 2, 2}},
        {"no overflow on the largest sides", 3, 2147483647, {357913941, 1073741823, 1789569705}},
    };
    for (const SamplingRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pq::SourceIndices(row.count, row.sourceCount), row.expected);
    }
}

TEST(ThumbnailSamplingTest, SpreadsEvenlyOverLargePhotographs) {
    // A 90-pixel side taken from a 4000-pixel one: strides of 44 or 45, the first and last
    // picks equally far from their edges, every pick inside the photograph.
    const std::vector<int> picks = pq::SourceIndices(90, 4000);
    ASSERT_EQ(picks.size(), 90u);
    // 4000 / 180 = 22.2 gives 22, and 179 * 4000 / 180 = 3977.8 gives 3977, which is 22 short of
    // the last pixel, 3999.
    EXPECT_EQ(picks.front(), 22);
    EXPECT_EQ(picks.back(), 3977);
    for (std::size_t i = 1; i < picks.size(); ++i) {
        const int stride = picks[i] - picks[i - 1];
        EXPECT_TRUE(stride == 44 || stride == 45) << "at " << i;
    }
}

TEST(ThumbnailSamplingTest, NoPicksForAnEmptySide) {
    EXPECT_TRUE(pq::SourceIndices(0, 100).empty());
}

}  // namespace
