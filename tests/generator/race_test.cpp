#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

#include "ChildProcess.h"
#include "ListingSeam.h"
#include "OneFolderRun.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Runs a folder of a.jpg, b.jpg and c.jpg in a child process, with `swap` applied to the folder
// right after the run has listed it; gives the run's failure text ("done" when it succeeded),
// or nothing when it did not end within 20 seconds.
std::optional<std::string> RunWithSwap(const pqtest::TempFolder& folder,
                                       void (*swap)(const fs::path& folder)) {
    for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"}) {
        pqtest::WriteFile(folder / photo, pqtest::GradientJpeg(24, 16));
    }
    const pqtest::SeamGuard seam([&](pq::ListingStep step, const std::string&) {
        if (step == pq::ListingStep::Photos) swap(folder.path());
    });
    std::optional<std::string> message =
        pqtest::RunInChildWithin(std::chrono::seconds(20), [&]() -> std::string {
            try {
                pq::NoProgress progress;
                pqtest::RunOneFolder(folder.str(), pq::GallerySettings{}, progress);
                return "done";
            } catch (const pq::Failure& failure) {
                return failure.what();
            }
        });
    return message;
}

struct SwapRow {
    const char* what;
    void (*swap)(const fs::path& folder);
};

// Another process changes a listed photo between the listing and the moment the run opens it,
// made exact by the listing seam. Whatever stands there now, the run ends within moments with
// "Cannot open file NAME", leaves the folder as it was, and no temporary file.
void ExpectSwappedPhotoFails(const std::vector<SwapRow>& rows) {
    for (const SwapRow& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        const std::optional<std::string> message = RunWithSwap(folder, row.swap);
        ASSERT_TRUE(message.has_value()) << "the run hung";
        EXPECT_EQ(*message, "Cannot open file b.jpg");
        Names names = pqtest::FolderNames(folder.path());
        std::erase(names, ".pipe");
        std::erase(names, "b.jpg");
        EXPECT_EQ(names, (Names{"a.jpg", "c.jpg"}));
    }
}

TEST(PhotoRaceTest, PhotoGoneOrFolderAfterTheListingFails) {
    ExpectSwappedPhotoFails({
        {"gone", [](const fs::path& f) { fs::remove(f / "b.jpg"); }},
        {"now a folder",
         [](const fs::path& f) {
             fs::remove(f / "b.jpg");
             fs::create_directory(f / "b.jpg");
         }},
    });
}

// A named pipe would block an ordinary open until someone writes to it.
TEST(PhotoRaceTest, PhotoSwappedForANamedPipeFailsWithoutHanging) {
    ExpectSwappedPhotoFails({
        {"now a named pipe",
         [](const fs::path& f) {
             fs::remove(f / "b.jpg");
             ::mkfifo((f / "b.jpg").c_str(), 0644);
         }},
        {"now a link to a named pipe",
         [](const fs::path& f) {
             fs::remove(f / "b.jpg");
             ::mkfifo((f / ".pipe").c_str(), 0644);
             fs::create_symlink(".pipe", f / "b.jpg");
         }},
    });
}

}  // namespace
