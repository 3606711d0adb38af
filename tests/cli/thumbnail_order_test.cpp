// A run's thumbnails do not depend on what else is in the folder or in which order it comes:
// each one is byte for byte the thumbnail its photo gets when a fresh process handles it
// alone, and each decodes without a warning.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MixedPhotos.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace {

using pqtest::MixedPhoto;

pqtest::ProcessResult Cli(const std::string& folder) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {"--quiet", "--keep-going", folder});
}

class ThumbnailOrderTest : public testing::Test {
  protected:
    ThumbnailOrderTest() {
        for (std::size_t i = 0; i < photos_.size(); ++i) indexOf_[photos_[i].kind] = i;
    }

    std::size_t Index(const std::string& kind) const { return indexOf_.at(kind); }

    // The thumbnail of each photo made alone, in a fresh process: the folder holds the photo
    // and a skipped name, so that the run goes ahead without reading anything else.
    const std::string& Alone(const MixedPhoto& photo) {
        auto found = alone_.find(photo.kind);
        if (found != alone_.end()) return found->second;
        pqtest::TempFolder folder;
        pqtest::WriteFile(folder / "photo.jpg", photo.bytes);
        pqtest::WriteFile(folder / "thumb_skipped.jpg", std::string("never read"));
        const pqtest::ProcessResult result = Cli(folder.str());
        EXPECT_EQ(result.exitCode, photo.fails ? 1 : 0) << photo.kind << ": " << result.err;
        const auto thumbnail = folder / "thumb_photo.jpg";
        return alone_[photo.kind] = std::filesystem::exists(thumbnail)
                                        ? pqtest::ReadFile(thumbnail)
                                        : std::string("no thumbnail");
    }

    // Runs the photos in this order through one process and holds every thumbnail to the one
    // made alone.
    void ExpectRunEqualsAlone(const std::string& what, const std::vector<std::size_t>& order) {
        SCOPED_TRACE(what);
        ASSERT_LE(order.size(), 26u);
        pqtest::TempFolder folder;
        std::vector<std::string> names;
        for (std::size_t position = 0; position < order.size(); ++position) {
            // A leading letter fixes the listing order under any collation.
            const MixedPhoto& photo = photos_[order[position]];
            names.push_back(std::string(1, static_cast<char>('a' + position)) + "_" + photo.kind +
                            ".jpg");
            pqtest::WriteFile(folder / names.back(), photo.bytes);
        }
        const pqtest::ProcessResult result = Cli(folder.str());
        const bool anyFails = std::any_of(order.begin(), order.end(),
                                          [&](std::size_t i) { return photos_[i].fails; });
        EXPECT_EQ(result.exitCode, anyFails ? 1 : 0) << result.err;
        for (std::size_t position = 0; position < order.size(); ++position) {
            const MixedPhoto& photo = photos_[order[position]];
            SCOPED_TRACE(names[position]);
            const auto thumbnail = folder / ("thumb_" + names[position]);
            const std::string made = std::filesystem::exists(thumbnail)
                                         ? pqtest::ReadFile(thumbnail)
                                         : std::string("no thumbnail");
            EXPECT_TRUE(made == Alone(photo)) << "differs from the thumbnail made alone";
            if (photo.fails) continue;
            const pqtest::DecodedJpeg decoded = pqtest::DecodeJpeg(made);
            EXPECT_EQ(decoded.errorCode, -1);
            EXPECT_EQ(decoded.warnings, 0);
            EXPECT_EQ(decoded.width, 90);
            EXPECT_EQ(decoded.height, 90);
        }
    }

    const std::vector<MixedPhoto> photos_ = pqtest::MixedPhotos();
    std::map<std::string, std::size_t> indexOf_;
    std::map<std::string, std::string> alone_;
};

TEST_F(ThumbnailOrderTest, EachThumbnailOfAMixedRunIsTheOneMadeAlone) {
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < photos_.size(); ++i) listed.push_back(i);
    std::vector<std::size_t> reversed(listed.rbegin(), listed.rend());

    ExpectRunEqualsAlone("as listed", listed);
    ExpectRunEqualsAlone("reversed", reversed);
    ExpectRunEqualsAlone("greyscale before a taller colour photo",
                         {Index("greyscale"), Index("tall"), Index("greyprogressive"),
                          Index("restarts"), Index("greyscale"), Index("baseline420")});
    ExpectRunEqualsAlone(
        "progressive before baseline",
        {Index("progressive"), Index("baseline420"), Index("greyscale"), Index("progressive"),
         Index("baseline444"), Index("tiny"), Index("greyprogressive"), Index("cmyk")});
    ExpectRunEqualsAlone("failures between photos",
                         {Index("notajpeg"), Index("tall"), Index("latefault"), Index("greyscale"),
                          Index("cut"), Index("restarts"), Index("latefault"), Index("tiny")});
    std::mt19937 random(20240611);
    for (int shuffle = 0; shuffle < 3; ++shuffle) {
        std::vector<std::size_t> order = listed;
        std::shuffle(order.begin(), order.end(), random);
        ExpectRunEqualsAlone("shuffle " + std::to_string(shuffle), order);
    }
}

}  // namespace
