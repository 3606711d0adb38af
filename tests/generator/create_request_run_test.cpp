/*
 * Runs one gallery request over a folder and its two subfolders, where the middle one holds a
 * broken photograph, and checks how far the request gets. Two callbacks record which folders start
 * and which finish. After the failure is caught, those records and the files on disk must agree:
 * first folder complete, second started but unchanged, third untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/GallerySettings.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/ProgressDisplay.h>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"

namespace fs = std::filesystem;
using pq::FolderList;

namespace {

// The Create request with real folder runs, as the window makes it.
TEST(CreateRequestRunTest, SecondOfThreeFoldersFails) {
    pqtest::TempFolder temp;
    // Symbolic links are resolved here, while the folder already exists, because these strings are
    // later compared exactly with the paths the callbacks receive.
    const std::string first = fs::canonical(temp.path()).string() + "/trip";
    const std::string second = first + "/a";
    const std::string third = first + "/b";
    for (const std::string& folder : {first, second, third}) {
        fs::create_directories(folder);
        pqtest::WriteFile(folder + "/1.jpg", pqtest::GradientJpeg(40, 30));
        pqtest::WriteFile(folder + "/3.jpg", pqtest::GradientJpeg(30, 40));
    }
    pqtest::WriteFile(second + "/2.jpg", "not a photograph");

    FolderList list(first);  // ... trip (current, selected), a, b
    // The selection must be the first of the last three entries: with 5 entries, that is index 2.
    ASSERT_EQ(list.SelectedIndex(), list.Count() - 3);
    std::vector<std::string> started;
    std::vector<std::string> done;
    const pq::GallerySettings settings;
    pq::NoProgress progress;
    pq::RunOptions options;
    options.jobs = pq::DefaultJobCount();
    options.onFolderStart = [&](const std::string& folder, std::size_t index) {
        // Checked before the push, so the expected index is the number of folders started earlier:
        // 0 for the first, 1 for the second.
        EXPECT_EQ(index, started.size());
        started.push_back(folder);
    };
    options.onFolderOutcome = [&](const std::string& folder, const pq::FolderOutcome& outcome) {
        EXPECT_TRUE(outcome.written);
        done.push_back(folder);
    };
    pq::GalleryRun run(options);
    try {
        run.ProcessRequest(pq::FolderSet::FromFolderList(list, true), settings, progress);
        // Reached only if the request returns normally; it records a failure without leaving the
        // test, so the checks below still run.
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.what(), pqtest::ThumbnailFailureFor("not a photograph"));
    }

    EXPECT_EQ(started, (std::vector<std::string>{first, second}));
    EXPECT_EQ(done, (std::vector<std::string>{first}));
    EXPECT_EQ(
        pqtest::FolderNames(first),
        (std::vector<std::string>{"1.jpg", "3.jpg", "a", "b", "index.html", "pixelquarry.jpg",
                                  "thumb_1.jpg", "thumb_3.jpg", "thumb_info.html", "thumbs.html"}));
    const std::string thumbs = pqtest::ReadFile(first + "/thumbs.html");
    EXPECT_NE(thumbs.find("thumb_1.jpg"), std::string::npos);
    EXPECT_NE(thumbs.find("thumb_3.jpg"), std::string::npos);
    // Nothing of the folder with the broken photograph goes in place.
    EXPECT_EQ(pqtest::FolderNames(second), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
    // Both photographs here are good, so missing output shows that the request stopped at the
    // second folder.
    EXPECT_EQ(pqtest::FolderNames(third), (std::vector<std::string>{"1.jpg", "3.jpg"}));
}

}  // namespace
