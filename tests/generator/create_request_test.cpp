#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pixelquarry/CreateRequest.h>
#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>

#include "TempFolder.h"

namespace fs = std::filesystem;
using pq::FolderList;

namespace {

// base/photos/trip/{Day1, day2, .cache, Day1/deeper} and base/photos/other, a sibling of trip.
class CreateRequestTest : public ::testing::Test {
  protected:
    CreateRequestTest() : base_(fs::canonical(temp_.path()).string()) {
        fs::create_directories(Trip() + "/Day1/deeper");
        fs::create_directories(Trip() + "/day2");
        fs::create_directories(Trip() + "/.cache");
        fs::create_directories(base_ + "/photos/other");
    }

    std::string Trip() const { return base_ + "/photos/trip"; }

    // Runs a request and records, in order, the button calls and the folders processed.
    std::vector<std::string> Run(const FolderList& list, bool recursive) {
        std::vector<std::string> events;
        pq::CreateRequest(
            list, recursive, [&](const std::string& folder, int) { events.push_back(folder); },
            [&] { events.push_back("disable"); }, [&] { events.push_back("enable"); });
        return events;
    }

    pqtest::TempFolder temp_;
    std::string base_;
};

TEST_F(CreateRequestTest, FolderSets) {
    FolderList list(Trip());
    const int trip = list.SelectedIndex();
    const int photos = trip - 1;
    const int day1 = trip + 1;
    const int day2 = trip + 2;
    ASSERT_EQ(list.Count(), day2 + 1);

    // Everything from the root down: "/", then every ancestor of trip, trip, its subfolders.
    std::vector<std::string> fromRoot{"/"};
    for (fs::path p = fs::path(Trip()).parent_path(); p != "/"; p = p.parent_path()) {
        fromRoot.insert(fromRoot.begin() + 1, p.string());
    }
    fromRoot.insert(fromRoot.end(), {Trip(), Trip() + "/Day1", Trip() + "/day2"});

    struct Row {
        const char* name;
        bool recursive;
        int selected;
        std::vector<std::string> folders;
    };
    const std::vector<Row> rows = {
        {"not recursive, current selected", false, trip, {Trip()}},
        {"not recursive, subfolder selected", false, day1, {Trip()}},
        {"not recursive, nothing selected", false, -1, {Trip()}},
        {"recursive from the current folder",
         true,
         trip,
         {Trip(), Trip() + "/Day1", Trip() + "/day2"}},
        {"recursive from an ancestor",
         true,
         photos,
         {base_ + "/photos", Trip(), Trip() + "/Day1", Trip() + "/day2"}},
        {"recursive from the root entry", true, 0, fromRoot},
        {"recursive from a subfolder", true, day1, {Trip() + "/Day1", Trip() + "/day2"}},
        {"recursive from the last entry", true, day2, {Trip() + "/day2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list.Select(row.selected);
        std::vector<std::string> expected{"disable"};
        expected.insert(expected.end(), row.folders.begin(), row.folders.end());
        expected.push_back("enable");
        EXPECT_EQ(Run(list, row.recursive), expected);
    }
}

TEST_F(CreateRequestTest, RecursiveWithoutSelectionFailsBeforeAnyFolder) {
    FolderList list(Trip());
    list.Select(-1);
    std::vector<std::string> events;
    try {
        pq::CreateRequest(
            list, true, [&](const std::string& folder, int) { events.push_back(folder); },
            [&] { events.push_back("disable"); }, [&] { events.push_back("enable"); });
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.what(),
                  "List index out of bounds (" + std::to_string(list.Count()) + ")");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"disable", "enable"}));
}

TEST_F(CreateRequestTest, FailureEndsTheRequestAndEnablesTheButton) {
    FolderList list(Trip());
    std::vector<std::string> events;
    try {
        pq::CreateRequest(
            list, true,
            [&](const std::string& folder, int) {
                events.push_back(folder);
                if (folder == Trip() + "/Day1") throw pq::Failure("Cannot create file index.html");
            },
            [&] { events.push_back("disable"); }, [&] { events.push_back("enable"); });
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Cannot create file index.html");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"disable", Trip(), Trip() + "/Day1", "enable"}));
    EXPECT_EQ(list.CurrentFolder(), Trip());
    EXPECT_EQ(list.SelectedIndex(), list.Count() - 3);
}

TEST_F(CreateRequestTest, EntryCountIsReadBeforeEachFolder) {
    // The window never changes the list during a request, but whoever does must not make the
    // request read past the end of the list.
    FolderList list(Trip());
    list.Select(list.Count() - 2);  // Day1, then day2
    std::vector<std::string> folders;
    pq::CreateRequest(list, true, [&](const std::string& folder, int) {
        folders.push_back(folder);
        // day2 has no subfolders: its list is one entry shorter, and the next index is past it.
        if (folders.size() == 1) list.ChangeDrive(Trip() + "/day2");
    });
    EXPECT_EQ(folders, std::vector<std::string>{Trip() + "/Day1"});
}

TEST_F(CreateRequestTest, ButtonCallbacksMayBeLeftOut) {
    FolderList list(Trip());
    std::vector<std::string> folders;
    pq::CreateRequest(list, false,
                      [&](const std::string& folder, int) { folders.push_back(folder); });
    EXPECT_EQ(folders, std::vector<std::string>{Trip()});
}

// Each folder reaches `processFolder` as a handle of the listed folder itself; a subfolder
// swapped for a link to a folder outside after the list was built is passed over.
TEST_F(CreateRequestTest, FoldersAreOpenedRelativeToTheirParentsWithoutFollowingLinks) {
    pqtest::TempFolder outside;
    FolderList list(Trip());
    list.Select(list.SelectedIndex() - 1);  // photos: photos, trip, Day1, day2
    fs::rename(Trip() + "/Day1", base_ + "/Day1-moved");
    fs::create_directory_symlink(outside.path(), Trip() + "/Day1");

    std::vector<std::string> folders;
    pq::CreateRequest(list, true, [&](const std::string& folder, int folderFd) {
        folders.push_back(folder);
        struct stat byHandle {
        }, byPath{};
        ASSERT_EQ(::fstat(folderFd, &byHandle), 0);
        ASSERT_EQ(::stat(folder.c_str(), &byPath), 0);
        EXPECT_EQ(byHandle.st_ino, byPath.st_ino) << folder;
    });
    EXPECT_EQ(folders, (std::vector<std::string>{base_ + "/photos", Trip(), Trip() + "/day2"}));

    // An entry on the way down to the current folder swapped: it and everything below it,
    // the current folder's subfolders included, are passed over.
    fs::rename(base_ + "/photos", base_ + "/photos-moved");
    fs::create_directory_symlink(base_ + "/photos-moved", base_ + "/photos");
    list.Select(0);
    folders.clear();
    pq::CreateRequest(list, true,
                      [&](const std::string& folder, int) { folders.push_back(folder); });
    std::vector<std::string> aboveBase{"/"};
    for (fs::path p = fs::path(base_); p != "/"; p = p.parent_path()) {
        aboveBase.insert(aboveBase.begin() + 1, p.string());
    }
    EXPECT_EQ(folders, aboveBase);
}

TEST_F(CreateRequestTest, FolderGoneSinceTheListFailsWithTheFolderMessage) {
    FolderList list(Trip());
    fs::remove_all(Trip() + "/Day1");
    std::vector<std::string> folders;
    try {
        pq::CreateRequest(list, true,
                          [&](const std::string& folder, int) { folders.push_back(folder); });
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "File not found");
    }
    EXPECT_EQ(folders, std::vector<std::string>{Trip()});
}

}  // namespace
