/*
 * Checks when an existing thumbnail may stay and when it must be made again. Each table row writes
 * a photo and a thumbnail into a fresh temporary folder, stamps their times, opens the folder as a
 * descriptor and compares the state the checker returns with the one the row expects. Stamping has
 * to follow writing, because a write sets the modification time to the present. The first table
 * varies time, size, scan kind and damage; the later two vary the comment in which a thumbnail
 * records its turn and its sampling.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "files/FileIo.h"
#include "jpeg/ExifOrientation.h"
#include "run/UpToDate.h"

namespace fs = std::filesystem;
using pq::ThumbnailState;
using pqtest::WriteFile;

namespace {

// Sets a file's modification time to `seconds` after a fixed moment, without following links.
void SetTime(const fs::path& file, long seconds, long nanoseconds = 0) {
    // The first entry is the access time, the second the modification time; both get the same
    // value. The large base leaves room for negative offsets: -10 gives 1599999990, ten seconds
    // before a photo stamped with 0.
    const timespec times[2] = {{1600000000 + seconds, nanoseconds},
                               {1600000000 + seconds, nanoseconds}};
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

// No markers are set, so the result counts as unturned and point-sampled.
std::vector<unsigned char> Thumbnail(int width, int height, bool progressive) {
    pqtest::TestJpegOptions options;
    options.progressive = progressive;
    return pqtest::GradientJpeg(width, height, options);
}

// Rows about a bad thumbnail keep the rest of it good, so the expected state names one cause. The
// rows with a size that cannot be coded write an empty thumbnail, yet expect SizeNotCodable and
// not NotAJpeg: the size asked for is judged first.
TEST(UpToDateTest, OnlyANewerWholeThumbnailOfTheRightSizeAndKindIsKept) {
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    pqtest::TestJpegOptions separateScans;  // sequential, yet more than one scan
    separateScans.separateScans = true;
    pqtest::TestJpegOptions bigHeader;  // the scan header lies far beyond the first kilobytes
    // A JPEG segment's 16-bit length allows at most 65533 bytes of payload, so pushing the scan
    // header back by 180000 bytes takes several segments.
    for (char tag : {'a', 'b', 'c'}) bigHeader.markers.push_back({0xE2, std::string(60000, tag)});

    struct Row {
        const char* what;
        std::vector<unsigned char> photo;
        // Puts the thumbnail (or whatever stands at its name) into the folder.
        std::function<void(const fs::path& thumb)> makeThumb;
        ThumbnailState expected;
        // The size asked of the checker, not that of the file written; the defaults match the
        // 90x60 thumbnail of the good rows.
        int width = 90;
        int height = 60;
    };
    const auto baseline = pqtest::GradientJpeg(40, 30);
    // The bytes are captured by value because the returned function runs later, in the loop, when
    // this parameter is gone. By default the thumbnail is ten seconds newer than its photo.
    auto write = [](std::vector<unsigned char> bytes, long seconds = 10) {
        return [bytes, seconds](const fs::path& thumb) {
            WriteFile(thumb, bytes);
            SetTime(thumb, seconds);
        };
    };
    // The kind wanted follows the photo's scans, not just its progressive flag: a sequential photo
    // of separate scans goes with a progressive thumbnail. A greyscale thumbnail of 90x60 counts
    // as WrongSize, so the number of components is compared along with width and height.
    const std::vector<Row> rows = {
        {"up to date, baseline", baseline, write(Thumbnail(90, 60, false)),
         ThumbnailState::UpToDate},
        {"up to date, progressive", pqtest::GradientJpeg(40, 30, progressive),
         write(Thumbnail(90, 60, true)), ThumbnailState::UpToDate},
        {"up to date, photo of separate scans", pqtest::GradientJpeg(40, 30, separateScans),
         write(Thumbnail(90, 60, true)), ThumbnailState::UpToDate},
        {"up to date, photo with large segments", pqtest::GradientJpeg(40, 30, bigHeader),
         write(Thumbnail(90, 60, false)), ThumbnailState::UpToDate},
        {"one nanosecond newer", baseline,
         [&](const fs::path& thumb) {
             // Both files fall in the same whole second, so a comparison that dropped the
             // nanoseconds would report NotNewer here.
             WriteFile(thumb, Thumbnail(90, 60, false));
             SetTime(thumb, 0, 1);
         },
         ThumbnailState::UpToDate},
        {"missing", baseline, [](const fs::path&) {}, ThumbnailState::Missing},
        {"older", baseline, write(Thumbnail(90, 60, false), -10), ThumbnailState::NotNewer},
        {"same time", baseline, write(Thumbnail(90, 60, false), 0), ThumbnailState::NotNewer},
        {"wrong width", baseline, write(Thumbnail(91, 60, false)), ThumbnailState::WrongSize},
        {"wrong height", baseline, write(Thumbnail(90, 59, false)), ThumbnailState::WrongSize},
        {"greyscale", baseline,
         write(pqtest::EncodeTestJpeg(std::vector<unsigned char>(90 * 60, 128), 90, 60, 1)),
         ThumbnailState::WrongSize},
        {"progressive for a baseline photo", baseline, write(Thumbnail(90, 60, true)),
         ThumbnailState::WrongKind},
        {"baseline for a progressive photo", pqtest::GradientJpeg(40, 30, progressive),
         write(Thumbnail(90, 60, false)), ThumbnailState::WrongKind},
        {"cut short", baseline,
         [&](const fs::path& thumb) {
             // The cut removes the end marker but leaves the header with its right size and kind,
             // so reading the header alone would accept the file. The text row below is the
             // reverse: a right ending without a JPEG start.
             auto bytes = Thumbnail(90, 60, false);
             bytes.resize(bytes.size() - 40);
             WriteFile(thumb, bytes);
             SetTime(thumb, 10);
         },
         ThumbnailState::NotAJpeg},
        {"empty", baseline, write({}), ThumbnailState::NotAJpeg},
        {"text ending like a JPEG", baseline, write({'t', 'e', 'x', 't', 0xFF, 0xD9}),
         ThumbnailState::NotAJpeg},
        {"a link to a good thumbnail", baseline,
         [&](const fs::path& thumb) {
             WriteFile(thumb.parent_path() / "good.jpg", Thumbnail(90, 60, false));
             SetTime(thumb.parent_path() / "good.jpg", 10);
             fs::create_symlink("good.jpg", thumb);
             // The link itself is stamped newer as well, so neither its time nor its target's can
             // be the reason for the refusal; only its being a link is left.
             SetTime(thumb, 10);
         },
         ThumbnailState::Missing},
        {"a folder", baseline, [](const fs::path& thumb) { fs::create_directory(thumb); },
         ThumbnailState::Missing},
        {"failing photo",
         {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'},
         write(Thumbnail(90, 60, false)),
         ThumbnailState::PhotoUnreadable},
        {"photo cut before its scan",
         {baseline.begin(), baseline.begin() + 200},
         write(Thumbnail(90, 60, false)),
         ThumbnailState::PhotoUnreadable},
        {"width 0", baseline, write({}), ThumbnailState::SizeNotCodable, 0, 60},
        {"negative height", baseline, write({}), ThumbnailState::SizeNotCodable, 90, -1},
        {"too wide to code", baseline, write({}), ThumbnailState::SizeNotCodable, 65501, 60},
    };

    pq::ThumbnailChecker checker;  // one for all rows, as in a run
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        WriteFile(folder / "IMG 1.JPG", row.photo);
        // With the photo at 0, the seconds given for a thumbnail are directly its lead over the
        // photo.
        SetTime(folder / "IMG 1.JPG", 0);
        row.makeThumb(folder / "thumb_IMG 1.JPG");
        // Declared after the folder, so it is destroyed before the folder is. The checker gets
        // this descriptor and the photo's bare name, and has to arrive at the "thumb_" name by
        // itself.
        pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const ThumbnailState state = checker.Check(dir.get(), "IMG 1.JPG", {row.width, row.height});
        EXPECT_EQ(state, row.expected) << pq::ThumbnailStateName(state);
    }
}

// The turn wanted is the photo's orientation while turning is on, and none while it is off. A
// thumbnail marked 6 for a photo of orientation 6 is therefore kept with turning on and refused
// with it off.
TEST(UpToDateTest, AThumbnailMadeUnderTheOtherTurningRuleIsMadeAgain) {
    auto photo = [](int orientation) {
        pqtest::TestJpegOptions options;
        // 0 writes no Exif block, while 1 writes one that says upright; the rows expect both to go
        // with an unturned thumbnail.
        if (orientation != 0) options.markers = {{0xE1, pqtest::ExifBlock(orientation)}};
        return pqtest::GradientJpeg(40, 30, options);
    };
    // A thumbnail as a run writes it: turned ones carry the comment of their turn.
    auto thumbnail = [](int turnedAs) {
        pqtest::TestJpegOptions options;
        // 0xFE is the JPEG comment marker. The pixels are the same gradient for every turn, so
        // only this text can tell the rows apart.
        if (turnedAs != 0) options.markers = {{0xFE, pq::TurnedThumbnailComment(turnedAs)}};
        return pqtest::GradientJpeg(90, 60, options);
    };
    struct Row {
        const char* what;
        int photoOrientation;   // 0: no Exif block
        int thumbnailTurnedAs;  // 0: not turned
        bool autoOrient;
        ThumbnailState expected;
    };
    const Row rows[] = {
        {"turned as the photo says", 6, 6, true, ThumbnailState::UpToDate},
        {"made unturned, before turning or with it off", 6, 0, true, ThumbnailState::OtherTurn},
        {"turned another way", 6, 3, true, ThumbnailState::OtherTurn},
        {"turned, now turning is off", 6, 6, false, ThumbnailState::OtherTurn},
        {"unturned, turning off", 6, 0, false, ThumbnailState::UpToDate},
        {"no Exif block: unturned is up to date", 0, 0, true, ThumbnailState::UpToDate},
        {"orientation 1: unturned is up to date", 1, 0, true, ThumbnailState::UpToDate},
        {"no Exif block, yet a turned thumbnail", 0, 8, true, ThumbnailState::OtherTurn},
        {"orientation 1, turning off", 1, 0, false, ThumbnailState::UpToDate},
    };
    pq::ThumbnailChecker checker;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        WriteFile(folder / "p.jpg", photo(row.photoOrientation));
        SetTime(folder / "p.jpg", 0);
        WriteFile(folder / "thumb_p.jpg", thumbnail(row.thumbnailTurnedAs));
        SetTime(folder / "thumb_p.jpg", 10);
        pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // The sampling is left at its default, which has to be point sampling for the thumbnails
        // without a comment to count as up to date.
        const ThumbnailState state = checker.Check(dir.get(), "p.jpg", {90, 60, row.autoOrient});
        EXPECT_EQ(state, row.expected) << pq::ThumbnailStateName(state);
    }
}

// Each refused row is off either in its turn or in its sampling, never in both, so the expected
// state names the single cause.
TEST(UpToDateTest, AThumbnailMadeUnderTheOtherSamplingIsMadeAgain) {
    auto photo = [](int orientation) {
        pqtest::TestJpegOptions options;
        if (orientation != 0) options.markers = {{0xE1, pqtest::ExifBlock(orientation)}};
        return pqtest::GradientJpeg(40, 30, options);
    };
    // A thumbnail as a run writes it, with the comment of its mode and turn (none for an
    // unturned point-sampled one).
    auto thumbnail = [](int turnedAs, bool smooth) {
        pqtest::TestJpegOptions options;
        const std::string comment = pq::ThumbnailComment(turnedAs, smooth);
        // Only an unturned point-sampled thumbnail goes without a marker. A smooth one has a
        // comment even when unturned, which is how the row "smooth, now point-sampled" can be told
        // from an up to date file.
        if (!comment.empty()) options.markers = {{0xFE, comment}};
        return pqtest::GradientJpeg(90, 60, options);
    };
    struct Row {
        const char* what;
        int photoOrientation;  // 1: no Exif block
        // Unturned is 1 here, not 0 as in the turning table, because the value is passed to
        // ThumbnailComment as an orientation.
        int thumbnailTurnedAs;
        bool thumbnailSmooth;
        bool autoOrient;
        bool smooth;
        ThumbnailState expected;
    };
    const Row rows[] = {
        {"smooth, now smooth", 1, 1, true, true, true, ThumbnailState::UpToDate},
        {"smooth and turned, now smooth", 6, 6, true, true, true, ThumbnailState::UpToDate},
        {"smooth, now point-sampled", 1, 1, true, true, false, ThumbnailState::OtherSampling},
        {"point-sampled, now smooth", 1, 1, false, true, true, ThumbnailState::OtherSampling},
        {"turned point sample, now smooth", 6, 6, false, true, true, ThumbnailState::OtherSampling},
        {"turned smooth, now point-sampled", 6, 6, true, true, false,
         ThumbnailState::OtherSampling},
        {"smooth turned another way", 6, 3, true, true, true, ThumbnailState::OtherTurn},
        {"smooth unturned, photo turned", 6, 1, true, true, true, ThumbnailState::OtherTurn},
        {"smooth turned, turning now off", 6, 6, true, false, true, ThumbnailState::OtherTurn},
        {"smooth unturned, turning off", 6, 1, true, false, true, ThumbnailState::UpToDate},
    };
    pq::ThumbnailChecker checker;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        // Maps the table's 1 to the 0 that leaves the Exif block out.
        WriteFile(folder / "p.jpg", photo(row.photoOrientation == 1 ? 0 : row.photoOrientation));
        SetTime(folder / "p.jpg", 0);
        WriteFile(folder / "thumb_p.jpg", thumbnail(row.thumbnailTurnedAs, row.thumbnailSmooth));
        SetTime(folder / "thumb_p.jpg", 10);
        pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const ThumbnailState state =
            checker.Check(dir.get(), "p.jpg", {90, 60, row.autoOrient, row.smooth});
        EXPECT_EQ(state, row.expected) << pq::ThumbnailStateName(state);
    }
}

// The thumbnail is whole and of the right size, yet it is not kept on its own merits: without a
// photo there is nothing to compare its time or kind with. A missing photo gives the same state as
// an unreadable one.
TEST(UpToDateTest, APhotoThatIsGoneIsNotUpToDate) {
    pqtest::TempFolder folder;
    WriteFile(folder / "thumb_a.jpg", Thumbnail(90, 60, false));
    pq::UniqueFd dir(::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    pq::ThumbnailChecker checker;
    EXPECT_EQ(checker.Check(dir.get(), "a.jpg", {90, 60}), ThumbnailState::PhotoUnreadable);
}

}  // namespace
