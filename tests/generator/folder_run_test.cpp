/*
 * Runs the gallery generator on one temporary folder at a time and checks both what is on the disk
 * afterwards and what the progress display was told. The tests go through RunFolder, which turns a
 * pq::Failure into its text and success into "", so one comparison covers either outcome.
 * RecordingProgress keeps the display's calls as strings, in order, from "show" to "hide". A
 * successful run adds thumbnails, banner and pages, a folder with too few files is left alone, and
 * a failed run must leave the outputs already there unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <pixelquarry/GalleryRun.h>

#include "Appearances.h"
#include "OneFolderRun.h"
#include "OrdinaryUser.h"
#include "RecordingProgress.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"
#include "pages/Banner.h"

namespace fs = std::filesystem;
using pqtest::FolderNames;
using pqtest::ReadFile;
using pqtest::VisibleNames;
using pqtest::WriteFile;

namespace {

// Gives the banner as a string so that it compares directly with ReadFile. The local keeps both
// iterators on one object, and building from a range keeps zero bytes that a C string would end
// at.
std::string BannerBytes() {
    auto bytes = pq::BannerPicture();
    return std::string(bytes.begin(), bytes.end());
}

// Runs the folder and returns the failure text, or "" when it succeeded.
std::string RunFolder(const std::string& path, pq::ProgressDisplay& progress,
                      const pq::GallerySettings& settings = {}) {
    // Just pq::Failure is turned into text; an exception of another type passes through and fails
    // the test.
    try {
        pqtest::RunOneFolder(path, settings, progress);
        return "";
    } catch (const pq::Failure& failure) {
        return failure.what();
    }
}

TEST(FolderRunTest, BannerIsABaselineJpegOfTheRightSize) {
    std::string banner = BannerBytes();
    ASSERT_GT(banner.size(), 200u);
    // A JPEG stream starts with the marker FF D8 and ends with FF D9, so a banner cut short fails
    // here.
    EXPECT_EQ(banner.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(banner.substr(banner.size() - 2), "\xFF\xD9");
    // FF C0 opens the frame header of a baseline JPEG. A progressive one has FF C2 instead, so
    // finding none means the wrong kind of file.
    std::size_t sof = banner.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // char may be signed, and a byte of 0x80 or more would then spoil the shifts and comparisons
    // below.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(banner[i]); };
    // Two-byte fields have the high byte first, after the marker (2 bytes), the length (2) and the
    // precision (1). The width 357 is stored as 1 and 101: 1 * 256 + 101.
    EXPECT_EQ(byte(sof + 5) << 8 | byte(sof + 6), 66);                    // height
    EXPECT_EQ(byte(sof + 7) << 8 | byte(sof + 8), 357);                   // width
    EXPECT_EQ(byte(sof + 9), 3);                                          // components
    // Each component takes three bytes: id, sampling factors, table number. The factors are thus
    // at offsets 11, 14 and 17, and 0x11 means one by one in both directions.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(byte(sof + 11 + 3 * c), 0x11);  // no subsampling
}

TEST(FolderRunTest, FoldersWithFewerThanTwoFilesAreLeftUntouched) {
    // Folders do not count, not even one named a.jpg, and neither do notes.txt and the hidden
    // .hidden.jpg, so the last row comes to one photograph.
    struct Row {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
    };
    for (const Row& row : std::vector<Row>{
             {"empty", {}, {}},
             {"only subfolders", {}, {"a.jpg", "b"}},
             {"one photo", {"a.jpg", "notes.txt", ".hidden.jpg"}, {}},
         }) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        // The contents are no JPEG, so a run that tried to decode a.jpg would fail instead of
        // returning "".
        for (const auto& name : row.files) WriteFile(folder / name, "not read");
        for (const auto& name : row.folders) fs::create_directory(folder / name);
        const auto before = FolderNames(folder.path());
        pqtest::RecordingProgress progress;
        EXPECT_EQ(RunFolder(folder.str(), progress), "");
        // Not even "show" is called, so the display never appears for such a folder.
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_EQ(FolderNames(folder.path()), before);
    }
}

TEST(FolderRunTest, FolderOfEarlierOutputOnlyGetsPagesWithoutCells) {
    pqtest::TempFolder folder;
    // Both files count towards the two a run needs, though neither is a photograph to make a cell
    // from.
    WriteFile(folder / "thumb_a.jpg", "not a photo, never read");
    WriteFile(folder / "pixelquarry.jpg", "old banner");
    pqtest::RecordingProgress progress;
    ASSERT_EQ(RunFolder(folder.str(), progress), "");

    // The maximum is one less than the files listed, here 2 - 1. The gauge steps once for each
    // file and is then set back by the maximum.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"show Processing " + folder.str(), "max 1",
                                                        "add 1", "add 1", "add -1", "hide"}));
    EXPECT_EQ(FolderNames(folder.path()),
              (std::vector<std::string>{"index.html", "pixelquarry.jpg", "thumb_a.jpg",
                                        "thumb_info.html", "thumbs.html"}));
    // The old banner is overwritten, while the thumbnail stays although no photograph belongs to
    // it.
    EXPECT_EQ(ReadFile(folder / "pixelquarry.jpg"), BannerBytes());
    EXPECT_EQ(ReadFile(folder / "thumb_a.jpg"), "not a photo, never read");
    const std::string thumbs = ReadFile(folder / "thumbs.html");
    EXPECT_EQ(std::count(thumbs.begin(), thumbs.end(), '\n'), 16);
    EXPECT_EQ(thumbs.find("<TD"), std::string::npos);
}

TEST(FolderRunTest, WritesEveryFileInOrderWhileTheGaugeSteps) {
    pqtest::TempFolder folder;
    // Listing order: A.JPG, b.jpg, c.jpg, thumb_old.jpg (skipped but counted).
    WriteFile(folder / "b.jpg", pqtest::GradientJpeg(40, 30));
    // The upper-case name checks two things: the extension is recognised in capitals, and the file
    // is listed by name ahead of b.jpg.
    WriteFile(folder / "A.JPG", pqtest::GradientJpeg(30, 40));
    WriteFile(folder / "c.jpg", pqtest::GradientJpeg(16, 16));
    WriteFile(folder / "thumb_old.jpg", "never read");

    pqtest::RecordingProgress progress;
    std::vector<std::vector<std::string>> seenAtStep;
    // Called at each step of the gauge, so each element is the folder as it looked at that moment.
    progress.onAdd = [&] { seenAtStep.push_back(VisibleNames(folder.path())); };
    pqtest::Appearances appearances(folder.path());
    ASSERT_EQ(RunFolder(folder.str(), progress), "");

    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"show Processing " + folder.str(), "max 3", "add 1",
                                        "add 1", "add 1", "add 1", "add -3", "hide"}));
    // The files appear each once, all at the folder's end (sharing one flush of the disk): a
    // look at any step sees none of them. Pictures first, the pages that name them after,
    // "index.html" last.
    const std::vector<std::string> order = {"thumb_A.JPG",     "thumb_b.jpg",     "thumb_c.jpg",
                                            "pixelquarry.jpg", "thumb_info.html", "thumbs.html",
                                            "index.html"};
    EXPECT_EQ(appearances.Names(), order);
    // Four steps forward, one for each listed file including the skipped thumb_old.jpg, and the
    // one that sets the gauge back by 3.
    ASSERT_EQ(seenAtStep.size(), 5u);
    // The zeros say how many names of `order` were visible at each of the five steps; the check
    // below finds all seven after the run.
    pqtest::ExpectSeenInTurn(seenAtStep, order, {0, 0, 0, 0, 0});
    EXPECT_EQ(pqtest::VisiblePrefix(VisibleNames(folder.path()), order), 7);
    EXPECT_EQ(ReadFile(folder / "pixelquarry.jpg"), BannerBytes());
    const std::string thumbs = ReadFile(folder / "thumbs.html");
    // The quote after the name is part of the search, so the whole file name has to match.
    // Positions in the page show that the cells follow the listing order.
    EXPECT_LT(thumbs.find("filename=A.JPG'"), thumbs.find("filename=b.jpg'"));
    EXPECT_LT(thumbs.find("filename=b.jpg'"), thumbs.find("filename=c.jpg'"));
    EXPECT_EQ(thumbs.find("thumb_old"), std::string::npos);
}

// A file of an output's name that may not be replaced: the run fails with the name before
// writing it, and leaves it as it was; nothing of the gallery goes in place.
TEST(FolderRunTest, OutputNamesThatMayNotBeReplacedFailTheRun) {
    struct Row {
        std::string output;
    };
    for (const Row& row : std::vector<Row>{
             {"index.html"},
             {"thumb_info.html"},
             {"thumb_b.jpg"},
             {"thumbs.html"},
             {"pixelquarry.jpg"},
         }) {
        // The name is blocked in two ways, by a folder that is not empty and by a file without
        // write permission.
        for (bool asFolder : {false, true}) {
            SCOPED_TRACE(row.output + (asFolder ? " as folder" : " read-only"));
            pqtest::TempFolder folder;
            WriteFile(folder / "a.jpg", pqtest::GradientJpeg(8, 8));
            WriteFile(folder / "b.jpg", pqtest::GradientJpeg(8, 8));
            if (asFolder) {
                fs::create_directory(folder / row.output);
                WriteFile(folder / row.output / "inside", "precious");
            } else {
                WriteFile(folder / row.output, "precious");
                // The mode alone has to stop the run: POSIX lets a rename replace a read-only
                // file, since it asks for write permission on the folder and not on the file.
                fs::permissions(folder / row.output, fs::perms::owner_read | fs::perms::group_read);
            }
            pqtest::RecordingProgress progress;
            EXPECT_EQ(RunFolder(folder.str(), progress), "Cannot create file " + row.output);
            ASSERT_FALSE(progress.calls.empty());
            EXPECT_EQ(progress.calls.back(), "hide");
            // Set back by as much as the maximum, whichever step failed.
            ASSERT_GE(progress.calls.size(), 4u);
            // calls[1] is "max N" and substr(4) drops "max ", so "max 2" asks for "add -2". N
            // varies here: a read-only thumb_b.jpg is a third listed file, while a folder of that
            // name is not counted.
            EXPECT_EQ(progress.calls[progress.calls.size() - 2],
                      "add -" + progress.calls[1].substr(4));

            // No temporary file is left either.
            std::vector<std::string> expected = {"a.jpg", "b.jpg", row.output};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(FolderNames(folder.path()), expected);
            // The blocking file, or the one inside the blocking folder, still has its own bytes,
            // so it was neither emptied nor partly written.
            EXPECT_EQ(ReadFile(asFolder ? folder / row.output / "inside" : folder / row.output),
                      "precious");
        }
    }
}

// Links named like the outputs, symbolic or hard, are replaced by the outputs themselves;
// what they led to stays as it was.
TEST(FolderRunTest, LinksNamedLikeOutputsAreReplacedNeverWrittenThrough) {
    // thumb_b.jpg is left out because it gets a link of its own further down, to a photograph in
    // the same folder.
    const std::vector<std::string> outputs = {"index.html", "thumb_info.html", "thumb_a.jpg",
                                              "thumbs.html", "pixelquarry.jpg"};
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard links" : "symbolic links");
        pqtest::TempFolder folder;
        pqtest::TempFolder elsewhere;
        WriteFile(folder / "a.jpg", pqtest::GradientJpeg(8, 8));
        WriteFile(folder / "b.jpg", pqtest::GradientJpeg(8, 8));
        for (const std::string& output : outputs) {
            WriteFile(elsewhere / output, "precious " + output);
            if (hard) {
                fs::create_hard_link(elsewhere / output, folder / output);
            } else {
                fs::create_symlink(elsewhere / output, folder / output);
            }
        }
        // The thumbnail of b.jpg would be written through a link to the photograph itself.
        fs::create_hard_link(folder / "b.jpg", folder / "thumb_b.jpg");
        const std::string photo = ReadFile(folder / "b.jpg");

        pqtest::RecordingProgress progress;
        ASSERT_EQ(RunFolder(folder.str(), progress), "");
        for (const std::string& output : outputs) {
            SCOPED_TRACE(output);
            // Writing through the link would have changed this file, which lies outside the
            // gallery's folder.
            EXPECT_EQ(ReadFile(elsewhere / output), "precious " + output);
            struct stat st {};
            // lstat looks at the name itself; stat would follow a link left in place and report
            // its target as a regular file.
            ASSERT_EQ(::lstat((folder / output).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // A hard link looks like any regular file, so the link count has to tell: a file still
            // shared with `elsewhere` would show 2.
            EXPECT_EQ(st.st_nlink, 1u);
        }
        EXPECT_EQ(ReadFile(folder / "b.jpg"), photo);
        EXPECT_EQ(ReadFile(folder / "pixelquarry.jpg"), BannerBytes());
        // The photograph is 8 pixels wide and the thumbnail 90, so the name now holds a new
        // picture and no longer the photograph.
        EXPECT_EQ(pqtest::DecodeJpeg(ReadFile(folder / "thumb_b.jpg")).width, 90);
        EXPECT_EQ(FolderNames(folder.path()),
                  (std::vector<std::string>{"a.jpg", "b.jpg", "index.html", "pixelquarry.jpg",
                                            "thumb_a.jpg", "thumb_b.jpg", "thumb_info.html",
                                            "thumbs.html"}));
    }
}

// A run that fails leaves every output exactly as the earlier run wrote it, and no temporary
// file: nothing of the failed run goes in place.
TEST(FolderRunTest, FailedRunLeavesNoCutFileAndNoTemporaryFile) {
    // `breakIt` is applied between a good run and the failing one; `settings` are for the failing
    // run alone.
    struct Row {
        const char* what;
        std::function<void(const fs::path& folder)> breakIt;
        pq::GallerySettings settings;
        std::string message;
    };
    pq::GallerySettings wide;
    wide.width = 65501;  // the encoder refuses it once the photograph is decoded
    wide.bgcolor = "FF0000";
    pq::GallerySettings red;
    // A repeated run with equal settings writes equal bytes, so a changed colour is needed for a
    // page wrongly put in place to show as a difference.
    red.bgcolor = "FF0000";
    const std::vector<Row> rows = {
        {"read-only thumbs.html",
         [](const fs::path& f) { ::chmod((f / "thumbs.html").c_str(), 0444); }, red,
         "Cannot create file thumbs.html"},
        {"photograph broken since the earlier run",
         [](const fs::path& f) { WriteFile(f / "b.jpg", "not a photograph any more"); }, red,
         pqtest::ThumbnailFailureFor("not a photograph any more")},
        {"thumbnail that cannot be encoded", [](const fs::path&) {}, wide, "JPEG error #40"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"}) {
            WriteFile(folder / photo, pqtest::GradientJpeg(30, 20));
        }
        pq::NoProgress progress;
        // The good run uses the default settings and provides the outputs that must survive.
        ASSERT_EQ(RunFolder(folder.str(), progress), "");
        // Holds photographs and outputs alike. A map is ordered by name, so the names taken from
        // it below can be compared with FolderNames directly.
        std::map<std::string, std::string> earlier;
        for (const auto& name : FolderNames(folder.path())) earlier[name] = ReadFile(folder / name);

        // Comes after the bytes were saved, so `earlier` holds the state before the damage.
        row.breakIt(folder.path());
        pqtest::RecordingProgress failing;
        EXPECT_EQ(RunFolder(folder.str(), failing, row.settings), row.message);

        std::vector<std::string> names;
        for (const auto& [name, bytes] : earlier) names.push_back(name);
        EXPECT_EQ(FolderNames(folder.path()), names);
        for (const auto& [name, bytes] : earlier) {
            SCOPED_TRACE(name);
            // One row overwrites b.jpg on purpose, so its bytes are not compared; its name is
            // still checked above.
            if (name != "b.jpg") {
                EXPECT_EQ(ReadFile(folder / name), bytes);
            }
        }
    }
}

TEST(FolderRunTest, FolderWithoutWritePermissionFailsForAnOrdinaryUser) {
    pqtest::TempFolder folder;
    WriteFile(folder / "a.jpg", pqtest::GradientJpeg(8, 8));
    WriteFile(folder / "b.jpg", pqtest::GradientJpeg(8, 8));
    // Replaces the mode by read and enter for everyone: the photographs can still be listed and
    // read, but no file can be made in the folder.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);

    // Root may write anywhere, so the run is made by an ordinary user.
    const std::string message = pqtest::RunAsOrdinaryUser([&] {
        pq::NoProgress progress;
        return RunFolder(folder.str(), progress);
    });
    // The failure names index.html, although that page is the last to go in place in a run that
    // succeeds.
    EXPECT_EQ(message, "Cannot create file index.html");
    EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(FolderRunTest, FolderThatCannotBeEnteredFailsBeforeAnythingIsShown) {
    pqtest::TempFolder folder;
    pqtest::RecordingProgress progress;
    EXPECT_EQ(RunFolder((folder / "gone").string(), progress), "File not found");
    // No "show" was recorded, so there is no display left open that would need a "hide".
    EXPECT_TRUE(progress.calls.empty());
}

TEST(FolderRunTest, SecondRunRewritesTheSameGallery) {
    pqtest::TempFolder folder;
    WriteFile(folder / "b.jpg", pqtest::GradientJpeg(40, 30));
    WriteFile(folder / "A.JPG", pqtest::GradientJpeg(30, 40));
    pqtest::RecordingProgress first;
    ASSERT_EQ(RunFolder(folder.str(), first), "");
    std::map<std::string, std::string> before;
    for (const auto& name : FolderNames(folder.path())) before[name] = ReadFile(folder / name);

    pqtest::RecordingProgress second;
    ASSERT_EQ(RunFolder(folder.str(), second), "");
    // Five files are listed now: two photographs, their two thumbnails and the banner, and 5 - 1 =
    // 4. The pages are not counted.
    EXPECT_EQ(second.calls[1], "max 4");  // the earlier thumbnails and banner are listed
    // Equal bytes mean that the output depends on nothing that changes from run to run, such as
    // the time.
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFile(folder / name), bytes) << name;
    // With each earlier name still readable, an equal count shows that no thumbnail was made of a
    // thumbnail or of the banner.
    EXPECT_EQ(FolderNames(folder.path()).size(), before.size());
}

// The temporary files a killed run left are removed by the next run of the folder, and only
// they: a name of another pattern, or one of the pattern that is not a regular file, stays.
TEST(FolderRunTest, RunRemovesTheTemporaryFilesAKilledRunLeft) {
    // `removed` says whether the run should delete the entry; `kind` decides what is created under
    // the name.
    struct Entry {
        const char* name;
        enum { File, Link, Folder } kind;
        bool removed;
    };
    // The pattern is ".pixelquarry-", sixteen lower-case hexadecimal digits and ".tmp". The last
    // five names each miss it in one point: capitals, fifteen digits, a trailing "~", no leading
    // dot, and a "g", which is no such digit.
    const Entry entries[] = {
        {".pixelquarry-0123456789abcdef.tmp", Entry::File, true},
        {".pixelquarry-fedcba9876543210.tmp", Entry::File, true},
        {".pixelquarry-00000000000000ff.tmp", Entry::Link, false},
        {".pixelquarry-00000000000000ee.tmp", Entry::Folder, false},
        {".pixelquarry-0123456789ABCDEF.tmp", Entry::File, false},
        {".pixelquarry-0123456789abcde.tmp", Entry::File, false},
        {".pixelquarry-0123456789abcdef.tmp~", Entry::File, false},
        {"pixelquarry-0123456789abcdef.tmp", Entry::File, false},
        {".pixelquarry-0123456789abcdeg.tmp", Entry::File, false},
    };
    pqtest::TempFolder folder;
    // Two photographs are needed, since a folder with fewer is left untouched and nothing in it
    // would be removed.
    WriteFile(folder / "a.jpg", pqtest::GradientJpeg(40, 30));
    WriteFile(folder / "b.jpg", pqtest::GradientJpeg(30, 40));
    WriteFile(folder / "target", "not ours");
    for (const Entry& entry : entries) {
        if (entry.kind == Entry::File) WriteFile(folder / entry.name, "left");
        // The relative target resolves inside the folder, so this link leads to an existing
        // regular file and tells a check of the link itself from one of its target.
        if (entry.kind == Entry::Link) fs::create_symlink("target", folder / entry.name);
        if (entry.kind == Entry::Folder) fs::create_directory(folder / entry.name);
    }
    pqtest::RecordingProgress progress;
    ASSERT_EQ(RunFolder(folder.str(), progress), "");
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        // symlink_status reports on the entry itself, so the link is judged by its own presence
        // and not by its target's.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / entry.name)), !entry.removed);
    }
    EXPECT_EQ(ReadFile(folder / "target"), "not ours");
}

}  // namespace
