// The same invariant inside one process, through the folder run itself: this is the test that
// valgrind runs over, since faults inside the system libjpeg stay invisible to our own
// sanitizer builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pixelquarry/GalleryRun.h>

#include "MixedPhotos.h"
#include "OneFolderRun.h"
#include "RecordingProgress.h"
#include "TempFolder.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"

namespace {

using pqtest::MixedPhoto;

// Turns a missing file into a text that no JPEG equals, so "no thumbnail" can be compared like any
// other result. A photo that fails alone must then have no thumbnail after the folder run either.
std::string ThumbnailOrNone(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? pqtest::ReadFile(file) : std::string("no thumbnail");
}

// The thumbnail a maker of its own writes for the photo.
std::string Alone(const MixedPhoto& photo) {
    // A failure is swallowed because the missing file already records it.
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "photo.jpg", photo.bytes);
    pq::UniqueFd fd = pq::EnterFolder(folder.str());
    try {
        pqtest::ThumbnailMaker().MakeThumbnail(fd.get(), "photo.jpg", 90, 90);
    } catch (const pq::Failure&) {
    }
    return ThumbnailOrNone(folder / "thumb_photo.jpg");
}

// Makes each photo's thumbnail alone first, then runs folders with the same photos in three
// orders, so that anything one photo leaves behind for the next has several neighbours to show up
// in.
TEST(ThumbnailRunTest, EachThumbnailOfAMixedFolderRunIsTheOneMadeAlone) {
    const std::vector<MixedPhoto> photos = pqtest::MixedPhotos();
    std::vector<std::string> alone;
    for (const MixedPhoto& photo : photos) alone.push_back(Alone(photo));

    std::vector<std::size_t> listed, reversed, interleaved;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        listed.push_back(i);
        reversed.insert(reversed.begin(), i);
        // Takes photos from both ends in turn: six photos give 0, 5, 1, 4, 2, 3, each exactly
        // once.
        interleaved.push_back(i % 2 == 0 ? i / 2 : photos.size() - 1 - i / 2);
    }
    for (const auto& order : {listed, reversed, interleaved}) {
        pqtest::TempFolder folder;
        std::vector<std::string> names;
        for (std::size_t position = 0; position < order.size(); ++position) {
            // The leading letter makes the order by name the order of positions and keeps the
            // names distinct.
            names.push_back(std::string(1, static_cast<char>('a' + position)) + "_" +
                            photos[order[position]].kind + ".jpg");
            pqtest::WriteFile(folder / names.back(), photos[order[position]].bytes);
        }
        pqtest::RecordingProgress progress;
        pqtest::RunOneFolder(folder.str(), {}, progress,
                             [](const std::string&, const pq::Failure&) { return true; });
        for (std::size_t position = 0; position < order.size(); ++position) {
            SCOPED_TRACE(names[position]);
            // Files are named by position but alone is in the listed order, hence the step through
            // order.
            EXPECT_TRUE(ThumbnailOrNone(folder / ("thumb_" + names[position])) ==
                        alone[order[position]]);
        }
    }
}

}  // namespace
