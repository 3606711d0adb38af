/*
 * Checks how a folder is entered and its photographs are listed, on real files in a temporary
 * folder. Entering gives an open descriptor, and the listing reads from that descriptor instead of
 * a path. Sorting and the skipping of names are tested on bare strings, with no folder involved.
 */
#include "files/Listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <pixelquarry/Failure.h>

#include "TempFolder.h"
#include "files/FileIo.h"

namespace fs = std::filesystem;

namespace {

TEST(ListingTest, ListsOnlyVisibleJpegFilesInCaseInsensitiveOrder) {
    pqtest::TempFolder folder;
    for (const char* name :
         {"C.JPG", "b.jpg", "A.jpg", "d.Jpg", ".hidden.jpg", "notes.txt", "jpg", "x.jpeg", "W.JPEG",
          "v.JpEg", ".hidden.jpeg", "jpeg", "u.jpe", "t.jfif", "s.jpeg.png", "readonly.jpg"}) {
        pqtest::WriteFile(folder / name, "x");
    }
    fs::permissions(folder / "readonly.jpg", fs::perms::owner_read);
    fs::create_directory(folder / "sub.jpg");
    // Link targets are relative, so they resolve inside the temporary folder. A link counts as
    // what it leads to: the one to a file is listed, while those to a folder or to nothing are
    // left out.
    fs::create_symlink("A.jpg", folder / "link-to-file.jpg");
    fs::create_symlink("sub.jpg", folder / "link-to-folder.jpg");
    fs::create_symlink("missing.jpg", folder / "dangling.jpg");

    pq::UniqueFd dir = pq::EnterFolder(folder.str());
    EXPECT_EQ(pq::ListJpegFiles(dir.get()),
              (std::vector<std::string>{"A.jpg", "b.jpg", "C.JPG", "d.Jpg", "link-to-file.jpg",
                                        "readonly.jpg", "v.JpEg", "W.JPEG", "x.jpeg"}));
}

TEST(ListingTest, CollationIgnoresCaseAndBreaksTiesByBytes) {
    // Names equal but for case fall back to byte order, where capitals come first: A.jpg, then
    // a.JPG before a.jpg because J (0x4A) sorts below j (0x6A).
    std::vector<std::string> names = {"b.jpg", "a.jpg", "C.JPG", "A.jpg", "B.JPG", "a.JPG"};
    pq::SortByCollation(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"A.jpg", "a.JPG", "a.jpg", "B.JPG", "b.jpg", "C.JPG"}));
}

TEST(ListingTest, EnteringAFolderThatCannotBeEnteredNamesTheReason) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "file", "x");
    struct Row {
        std::string path;
        std::string message;
    };
    // A regular file gives the same message whether it is the path's end or a step on the way.
    for (const Row& row : std::vector<Row>{
             {(folder / "missing").string(), "File not found"},
             {(folder / "file" / "below").string(), "Invalid filename"},
             {(folder / "file").string(), "Invalid filename"},
         }) {
        SCOPED_TRACE(row.path);
        try {
            pq::EnterFolder(row.path);
            ADD_FAILURE() << "no failure";
        } catch (const pq::Failure& failure) {
            EXPECT_STREQ(failure.what(), row.message.c_str());
        }
    }
}

TEST(SkipTest, LeavesOutWhatAnEarlierRunWroteAndLookalikes) {
    struct Row {
        const char* name;
        bool skipped;
    };
    // The match ignores case and may fall anywhere in the name, but thumb needs its underscore, so
    // thumbs.jpg stays.
    for (const Row& row : std::vector<Row>{
             {"thumb_a.jpg", true},
             {"Thumb_beach.jpg", true},
             {"oldthumb_2.JPG", true},
             {"my_pixelquarry_shot.jpg", true},
             {"pixelquarry.jpg", true},
             {"PixelQuarry.JPG", true},
             {"thumbnail.jpg", false},
             {"thumbs.jpg", false},
             {"pixel_quarry.jpg", false},
             {"beach.jpg", false},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pq::IsSkippedName(row.name), row.skipped);
    }
}

}  // namespace
