#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "jpeg/PhotoCost.h"

namespace {

std::string Bytes(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct CostCase {
    const char* name;
    std::string bytes;
    pq::ScanLayout layout;
    unsigned weight;  // the expected cost in units of the file's size
};

std::vector<CostCase> CostCases() {
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    pqtest::TestJpegOptions separate;
    separate.separateScans = true;
    pqtest::TestJpegOptions arithmetic;
    arithmetic.arithmetic = true;
    pqtest::TestJpegOptions tagged;  // an Exif block and a comment ahead of the frame header
    tagged.markers = {{0xE1, "Exif" + std::string(2, '\0') + std::string(60000, 'x')},
                      {0xFE, "a comment"}};
    const std::string colour = Bytes(pqtest::GradientJpeg(96, 64));
    const std::string grey =
        Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(96, 64, 1), 96, 64, 1));
    using pq::ScanLayout;
    return {
        {"baseline colour", colour, ScanLayout::Colour, 1},
        {"tagged", Bytes(pqtest::GradientJpeg(96, 64, tagged)), ScanLayout::Colour, 1},
        {"arithmetic", Bytes(pqtest::GradientJpeg(96, 64, arithmetic)), ScanLayout::Colour, 1},
        {"grey", grey, ScanLayout::Grey, 3},
        {"progressive", Bytes(pqtest::GradientJpeg(96, 64, progressive)), ScanLayout::MultiScan, 6},
        {"progressive grey",
         Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(96, 64, 1), 96, 64, 1, progressive)),
         ScanLayout::MultiScan, 6},
        {"separate scans", Bytes(pqtest::GradientJpeg(96, 64, separate)), ScanLayout::MultiScan, 6},
        {"not a photograph", "not a photograph", ScanLayout::Unknown, 1},
        {"cut in the headers", colour.substr(0, 40), ScanLayout::Unknown, 1},
        {"a scan before any frame header",
         colour.substr(0, 2) + colour.substr(colour.find("\xFF\xDA")), ScanLayout::Unknown, 1},
        {"empty", "", ScanLayout::Unknown, 1},
    };
}

// The layout read from the headers, and the cost a run gives the photograph: its size times
// the layout's weight, an unknown layout counting by size alone.
TEST(PhotoCostTest, SizeWeightedByTheScanLayout) {
    pqtest::TempFolder folder;
    const pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(dir.get(), 0);
    for (const CostCase& c : CostCases()) {
        SCOPED_TRACE(c.name);
        pqtest::WriteFile(folder / "photo.jpg", c.bytes);
        const pq::UniqueFd file(::openat(dir.get(), "photo.jpg", O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(pq::ReadScanLayout(file.get()), c.layout);
        EXPECT_EQ(pq::ExpectedDecodingCost(dir.get(), "photo.jpg"), c.bytes.size() * c.weight);
    }
}

// A header followed by filler instead of segments (zeros libjpeg skips byte by byte) is given up
// after a bounded read, costed by its size alone, not read through to its end.
TEST(PhotoCostTest, FillerAfterTheStartIsNotReadThrough) {
    pqtest::TempFolder folder;
    const std::int64_t size = std::int64_t{64} << 20;
    pqtest::WriteFile(folder / "filler.jpg", std::string("\xFF\xD8", 2));
    ASSERT_EQ(::truncate((folder / "filler.jpg").c_str(), size), 0);  // a hole of zeros
    const pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const pq::UniqueFd file(::openat(dir.get(), "filler.jpg", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(file.get(), 0);
    EXPECT_EQ(pq::ReadScanLayout(file.get()), pq::ScanLayout::Unknown);
    EXPECT_LE(::lseek(file.get(), 0, SEEK_CUR), 300 * 1024) << "read on into the filler";
    EXPECT_EQ(pq::ExpectedDecodingCost(dir.get(), "filler.jpg"), static_cast<std::uint64_t>(size));
}

// What is no regular file costs nothing (it fails at once at its turn), and looking at it
// never waits: a FIFO opened for reading would wait for a writer.
TEST(PhotoCostTest, NoRegularFileCostsNothing) {
    pqtest::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.jpg").c_str(), 0600), 0);
    const pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(pq::ExpectedDecodingCost(dir.get(), "fifo.jpg"), 0u);
    EXPECT_EQ(pq::ExpectedDecodingCost(dir.get(), "missing.jpg"), 0u);
}

}  // namespace
