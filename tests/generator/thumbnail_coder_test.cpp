// One coder makes every thumbnail of a run, and soon one per worker thread: whatever it coded
// before must not change a byte of the next thumbnail.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "MixedPhotos.h"
#include "TestJpeg.h"
#include "jpeg/Thumbnail.h"

namespace {

using pqtest::MixedPhoto;

// Sides are signed because the tests also pass zero and negative ones, such as 0x90 and -3x5.
struct Size {
    std::int32_t width, height;
};

// The thumbnail's bytes, or the failure text prefixed with "failure: ".
std::string Coded(pq::ThumbnailCoder& coder, const MixedPhoto& photo, Size size) {
    try {
        const auto bytes =
            coder.MakeThumbnailBytes(reinterpret_cast<const unsigned char*>(photo.bytes.data()),
                                     photo.bytes.size(), {size.width, size.height});
        // Bytes and failure text share one string type, so a single comparison covers both
        // outcomes. They cannot be confused: a JPEG starts with the byte 0xFF, not with "failure:
        // ".
        return std::string(bytes.begin(), bytes.end());
    } catch (const pq::Failure& failure) {
        return std::string("failure: ") + failure.what();
    }
}

// The reference result: the coder is built anew for each call, so nothing coded earlier can have
// shaped it.
std::string Alone(const MixedPhoto& photo, Size size) {
    pq::ThumbnailCoder fresh;
    return Coded(fresh, photo, size);
}

class ThumbnailCoderTest : public testing::Test {
  protected:
    const std::vector<MixedPhoto> photos_ = pqtest::MixedPhotos();

    // Codes the photos in the given order (indices), with the sizes in turn, through one
    // coder, and checks each result against a fresh coder's.
    void ExpectSequenceEqualsAlone(const std::vector<std::size_t>& order,
                                   const std::vector<Size>& sizes) {
        pq::ThumbnailCoder coder;
        for (std::size_t step = 0; step < order.size(); ++step) {
            const MixedPhoto& photo = photos_[order[step]];
            // Sizes repeat when the order is longer: with six sizes, step 7 takes sizes[7 % 6],
            // the second one. The list must not be empty, or the remainder divides by zero.
            const Size size = sizes[step % sizes.size()];
            SCOPED_TRACE("step " + std::to_string(step) + ": " + photo.kind + " at " +
                         std::to_string(size.width) + "x" + std::to_string(size.height));
            const std::string made = Coded(coder, photo, size);
            // A mismatch ends only this sequence, since ASSERT_EQ returns from this helper; a
            // caller's loop goes on to its next pair.
            ASSERT_EQ(made, Alone(photo, size));
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix. The photo alone decides the outcome: a failing one must fail at an empty
            // size such as 0x90 too, and a good one must not.
            EXPECT_EQ(made.rfind("failure: ", 0) == 0, photo.fails) << made;
        }
    }
};

TEST_F(ThumbnailCoderTest, EveryPairOfPhotosGivesTheThumbnailsOfFreshCoders) {
    // Pairs are ordered, so each photo comes both before and after each other one, and every pair
    // gets its own coder.
    for (std::size_t first = 0; first < photos_.size(); ++first) {
        for (std::size_t second = 0; second < photos_.size(); ++second) {
            if (first != second) ExpectSequenceEqualsAlone({first, second}, {{90, 90}});
        }
    }
}

TEST_F(ThumbnailCoderTest, LongSequencesWithChangingSizesGiveTheThumbnailsOfFreshCoders) {
    std::vector<std::size_t> forward, backward;
    for (std::size_t i = 0; i < photos_.size(); ++i) {
        forward.push_back(i);
        backward.insert(backward.begin(), i);
    }
    std::vector<std::size_t> twice = forward;
    // Three photos would give 0, 1, 2, 2, 1, 0. The last photo thus follows itself, the case the
    // pair test leaves out.
    twice.insert(twice.end(), backward.begin(), backward.end());
    const std::vector<Size> sizes = {{90, 90}, {41, 123}, {0, 90}, {1, 1}, {-3, 5}, {200, 7}};
    ExpectSequenceEqualsAlone(twice, {{90, 90}});
    // Photo i stands at steps i and 2n - 1 - i, one even and one odd. As the number of sizes is
    // even, it gets a different size each time: with three photos, the first is coded at 90x90 in
    // step 0 and at 200x7 in step 5.
    ExpectSequenceEqualsAlone(twice, sizes);
}

TEST_F(ThumbnailCoderTest, EveryThumbnailDecodesWithoutAWarning) {
    pq::ThumbnailCoder coder;
    for (const Size size : {Size{90, 90}, Size{17, 250}}) {
        for (const MixedPhoto& photo : photos_) {
            // For these Coded returns failure text, which is no JPEG to decode.
            if (photo.fails) continue;
            SCOPED_TRACE(photo.kind);
            const pqtest::DecodedJpeg decoded = pqtest::DecodeJpeg(Coded(coder, photo, size));
            // -1 stands for a decode without an error.
            EXPECT_EQ(decoded.errorCode, -1);
            EXPECT_EQ(decoded.warnings, 0);
            EXPECT_EQ(decoded.width, size.width);
            EXPECT_EQ(decoded.height, size.height);
            EXPECT_EQ(decoded.components, 3);
        }
    }
}

TEST(ThumbnailCoderStepsTest, EachFailureComesFromItsStep) {
    // The rows keep bare pointers into this photo and the text below, so both must outlive the
    // table.
    const std::vector<unsigned char> good = pqtest::GradientJpeg(40, 30);
    const std::string text = "not a photo";
    struct Row {
        const char* name;
        const unsigned char* data;
        std::size_t size;
        Size thumbnail;
        std::string decodeFailure;  // empty: Decode succeeds
        std::string encodeFailure;  // empty: Encode succeeds
        bool emptyThumbnail;
    };
    const auto* textData = reinterpret_cast<const unsigned char*>(text.data());
    // A bad photo is reported by Decode even when the thumbnail is empty. Sides that are too large
    // fail only in Encode, so Decode must succeed for 90 x 2147483647, whose RGB pixels would fill
    // about 580 GB.
    const std::vector<Row> rows = {
        {"photo", good.data(), good.size(), {90, 90}, "", "", false},
        {"no JPEG", textData, text.size(), {90, 90}, "JPEG error #52", "", false},
        {"empty photo", good.data(), 0, {90, 90}, "JPEG error #41", "", false},
        {"no JPEG, width 0", textData, text.size(), {0, 90}, "JPEG error #52", "", false},
        {"width 0", good.data(), good.size(), {0, 90}, "", "", true},
        {"negative height", good.data(), good.size(), {90, -1}, "", "", true},
        {"width above 65500", good.data(), good.size(), {65501, 90}, "", "JPEG error #40", false},
        {"height 2^31 - 1",
         good.data(),
         good.size(),
         {90, 2147483647},
         "",
         "JPEG error #40",
         false},
    };
    // Shared by all rows, so rows after a failed one also show that the coder is usable again.
    pq::ThumbnailCoder coder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            coder.Decode(row.data, row.size, {row.thumbnail.width, row.thumbnail.height});
            // Reached only when nothing was thrown, so a row that expects a failure is caught
            // here.
            EXPECT_EQ(row.decodeFailure, "");
        } catch (const pq::Failure& failure) {
            EXPECT_EQ(failure.what(), row.decodeFailure);
            // The first row has already decoded a photo with this coder; a failed Decode must not
            // leave that picture to be encoded.
            EXPECT_THROW(coder.Encode(), std::logic_error);  // nothing decoded to encode
            continue;
        }
        try {
            const auto bytes = coder.Encode();
            EXPECT_EQ(row.encodeFailure, "");
            EXPECT_EQ(bytes.empty(), row.emptyThumbnail);
            // An empty thumbnail is a success with no bytes, so there is nothing to decode.
            if (!row.emptyThumbnail) {
                EXPECT_EQ(pqtest::DecodeJpeg(std::string(bytes.begin(), bytes.end())).width,
                          row.thumbnail.width);
            }
        } catch (const pq::Failure& failure) {
            EXPECT_EQ(failure.what(), row.encodeFailure);
        }
    }
}

}  // namespace

// The one place that says which sides make a thumbnail: both at the edges of what libjpeg
// codes, and one step beyond them.
TEST(ThumbnailSpecTest, CodableSidesAreOneToLibjpegsLimit) {
    struct Row {
        std::int32_t width, height;
        bool empty, codable;
    };
    // A side of zero or less makes the format empty even when the other is too large, as in -1 x
    // 65501. A format that is too large is neither empty nor codable.
    const Row rows[] = {
        {1, 1, false, true},      {65500, 65500, false, true},    {65501, 1, false, false},
        {1, 65501, false, false}, {0, 90, true, false},           {90, 0, true, false},
        {-1, 65501, true, false}, {2147483647, 90, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        // The two flags differ, so swapping them would show in the checks below.
        const pq::ThumbnailSpec format(row.width, row.height, false, true);
        EXPECT_EQ(format.empty(), row.empty);
        EXPECT_EQ(format.codable(), row.codable);
        EXPECT_EQ(format.width(), row.width);
        EXPECT_EQ(format.height(), row.height);
        EXPECT_FALSE(format.autoOrient());
        EXPECT_TRUE(format.smooth());
    }
    // A default-made format counts as empty and so is not codable.
    const pq::ThumbnailSpec none;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.codable());
}
