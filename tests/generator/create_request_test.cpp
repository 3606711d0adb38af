#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

#include "TempFolder.h"
#include "request/FolderWalk.h"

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

    // Walks the request's folder set and records, in order, the folders it comes to.
    static std::vector<std::string> Run(const FolderList& list, bool recursive) {
        std::vector<std::string> folders;
        Visit(pq::FolderSet::FromFolderList(list, recursive),
              [&](const std::string& folder, int) { folders.push_back(folder); });
        return folders;
    }

    // Enters the set's folders in turn as a request does, checking that each folder's place is
    // its place in Paths(); a folder passed over is not visited.
    static void Visit(const pq::FolderSet& set,
                      const std::function<void(const std::string& folder, int folderFd)>& visit) {
        pq::FolderWalk walk(set);
        for (std::size_t index = 0; index < walk.Count(); ++index) {
            const std::shared_ptr<const pq::UniqueFd> folder = walk.Enter(index);
            if (!folder) continue;
            ASSERT_LT(index, set.Paths().size());
            EXPECT_EQ(set.Paths()[index], walk.Path(index));
            visit(walk.Path(index), folder->get());
        }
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
        // What the command line prints for the set, and what the plan names, is what it runs.
        const pq::FolderSet set = pq::FolderSet::FromFolderList(list, row.recursive);
        EXPECT_EQ(set.Paths(), row.folders);
        std::vector<std::string> planned;
        const pq::FolderWalk walk(set);
        for (std::size_t k = 0; k < walk.Count(); ++k) planned.push_back(walk.Path(k));
        EXPECT_EQ(planned, row.folders);
        EXPECT_EQ(Run(list, row.recursive), row.folders);
    }
}

TEST_F(CreateRequestTest, RecursiveWithoutSelectionFailsBeforeAnyFolder) {
    FolderList list(Trip());
    list.Select(-1);
    const pq::FolderSet set = pq::FolderSet::FromFolderList(list, true);
    EXPECT_TRUE(set.Paths().empty());
    // A run of the set starts no folder.
    pq::RunOptions options;
    options.onFolderStart = [](const std::string& folder, std::size_t) { ADD_FAILURE() << folder; };
    pq::NoProgress progress;
    EXPECT_THROW(pq::GalleryRun(options).ProcessRequest(set, {}, progress), pq::Failure);
    std::vector<std::string> folders;
    try {
        Visit(set, [&](const std::string& folder, int) { folders.push_back(folder); });
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.what(),
                  "List index out of bounds (" + std::to_string(list.Count()) + ")");
    }
    EXPECT_TRUE(folders.empty());
}

// The window's Create button, held off for the length of a request however it ends, is the
// window's own business now: see the desktop program's CreateRequestWindowTest.
TEST_F(CreateRequestTest, FailureEndsTheRequest) {
    FolderList list(Trip());
    std::vector<std::string> folders;
    try {
        Visit(pq::FolderSet::FromFolderList(list, true), [&](const std::string& folder, int) {
            folders.push_back(folder);
            if (folder == Trip() + "/Day1") throw pq::Failure("Cannot create file index.html");
        });
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Cannot create file index.html");
    }
    EXPECT_EQ(folders, (std::vector<std::string>{Trip(), Trip() + "/Day1"}));
    EXPECT_EQ(list.CurrentFolder(), Trip());
    EXPECT_EQ(list.SelectedIndex(), list.Count() - 3);
}

TEST_F(CreateRequestTest, TheListIsReadOnceWhenTheSetIsMade) {
    // The window never changes the list during a request, but whoever does changes neither
    // the request's folders nor how far it reads: the set holds the list as it was.
    FolderList list(Trip());
    list.Select(list.Count() - 2);  // Day1, then day2
    const pq::FolderSet set = pq::FolderSet::FromFolderList(list, true);
    std::vector<std::string> folders;
    Visit(set, [&](const std::string& folder, int) {
        folders.push_back(folder);
        // day2 has no subfolders: its list is one entry shorter than the set.
        if (folders.size() == 1) list.ChangeDrive(Trip() + "/day2");
    });
    EXPECT_EQ(folders, (std::vector<std::string>{Trip() + "/Day1", Trip() + "/day2"}));
}

// Every folder can be opened ahead of its turn, relative to its parent, and is then the listed
// folder itself; its turn takes that very handle while its name still leads to it.
TEST_F(CreateRequestTest, FoldersOpenedAheadAreTheListedOnesAndTheirTurnTakesTheSameHandle) {
    const pq::FolderSet tree = pq::FolderSet::WholeTree(Trip());
    pq::FolderWalk treeWalk(tree);
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < treeWalk.Count(); ++k) {
        paths.push_back(treeWalk.Path(k));
        EXPECT_TRUE(treeWalk.OpenAhead(k)) << treeWalk.Path(k);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{Trip(), Trip() + "/Day1", Trip() + "/Day1/deeper",
                                               Trip() + "/day2"}));

    FolderList list(Trip());
    list.Select(list.SelectedIndex() - 1);  // photos: photos, trip, Day1, day2
    const pq::FolderSet set = pq::FolderSet::FromFolderList(list, true);
    pq::FolderWalk walk(set);
    ASSERT_EQ(walk.Count(), 4u);
    std::vector<std::shared_ptr<const pq::UniqueFd>> ahead;
    for (std::size_t k = 0; k < walk.Count(); ++k) {
        SCOPED_TRACE(walk.Path(k));
        ahead.push_back(walk.OpenAhead(k));
        ASSERT_TRUE(ahead.back());
        struct stat byHandle {
        }, byPath{};
        ASSERT_EQ(::fstat(ahead.back()->get(), &byHandle), 0);
        ASSERT_EQ(::stat(walk.Path(k).c_str(), &byPath), 0);
        EXPECT_EQ(byHandle.st_ino, byPath.st_ino);
    }
    // A folder moved away after it was opened ahead, a link put in its place: its turn goes by
    // what the name gives now and passes it over; the others take the handles opened ahead.
    fs::rename(Trip() + "/Day1", base_ + "/Day1-moved");
    fs::create_directory_symlink(base_ + "/photos/other", Trip() + "/Day1");
    for (std::size_t k = 0; k < walk.Count(); ++k) {
        SCOPED_TRACE(walk.Path(k));
        if (walk.Path(k) == Trip() + "/Day1") {
            EXPECT_EQ(walk.Enter(k), nullptr);
        } else {
            EXPECT_EQ(walk.Enter(k), ahead[k]);
        }
    }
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
    Visit(pq::FolderSet::FromFolderList(list, true), [&](const std::string& folder, int folderFd) {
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
    Visit(pq::FolderSet::FromFolderList(list, true),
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
        Visit(pq::FolderSet::FromFolderList(list, true),
              [&](const std::string& folder, int) { folders.push_back(folder); });
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "File not found");
    }
    EXPECT_EQ(folders, std::vector<std::string>{Trip()});
}

}  // namespace
