/*
 * Checks PercentDone against a table of ranges: the share of the way from min to max, cut down to
 * a whole percent, with an empty range giving 0.
 */
#include <gtest/gtest.h>

#include <pixelquarry/ProgressDisplay.h>

namespace {

TEST(PercentDoneTest, DropsTheFraction) {
    struct Row {
        const char* name;
        std::int64_t min, max, progress;
        int percent;
    };
    // The last range spans 4294967295, more than 32 bits hold; 2147483648 * 100 / 4294967295 gives
    // 50.
    for (const Row& row : {
             Row{"two of three", 0, 3, 2, 66},
             Row{"one of three", 0, 3, 1, 33},
             Row{"all done", 0, 100, 100, 100},
             Row{"empty range at 0", 0, 0, 0, 0},
             Row{"empty range elsewhere", 5, 5, 5, 0},
             Row{"range across zero", -10, 10, 0, 50},
             Row{"one short of the 32-bit top", 0, 2147483647, 2147483646, 99},
             Row{"whole 32-bit range", -2147483647 - 1, 2147483647, 0, 50},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pq::PercentDone(row.min, row.max, row.progress), row.percent);
    }
}

}  // namespace
