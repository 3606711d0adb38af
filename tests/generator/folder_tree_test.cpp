#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

#include "OrdinaryUser.h"
#include "TempFolder.h"
#include "request/FolderWalk.h"

namespace fs = std::filesystem;

namespace {

TEST(FolderTreeTest, DepthFirstInListOrderWithoutHiddenFoldersAndLinks) {
    pqtest::TempFolder temp;
    pqtest::TempFolder outside;
    const std::string root = fs::canonical(temp.path()).string() + "/archive";
    for (const char* folder : {"b", "A/z", "A/y/deep", ".hidden/inner", "A/.thumbs"}) {
        fs::create_directories(root + "/" + folder);
    }
    fs::create_directory_symlink(root, root + "/A/loop");
    fs::create_directory_symlink(root + "/A", root + "/again");
    fs::create_directory_symlink(outside.path(), root + "/elsewhere");
    pqtest::WriteFile(root + "/A/photo.jpg", "x");

    const std::vector<std::string> expected{
        root, root + "/A", root + "/A/y", root + "/A/y/deep", root + "/A/z", root + "/b"};
    EXPECT_EQ(pq::FolderSet::WholeTree(root).Paths(), expected);
    // The root is spelled canonically whichever way it was named.
    fs::create_directory_symlink(root, temp.path() / "shortcut");
    EXPECT_EQ(pq::FolderSet::WholeTree(temp.str() + "/shortcut/").Paths(), expected);
}

TEST(FolderTreeTest, FolderWithoutSubfoldersIsTheWholeTree) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    EXPECT_EQ(pq::FolderSet::WholeTree(root).Paths(), std::vector<std::string>{root});
}

TEST(FolderTreeTest, RootThatIsNoFolderFails) {
    pqtest::TempFolder temp;
    pqtest::WriteFile(temp / "file", "x");
    struct Row {
        std::string root;
        const char* message;
    };
    for (const Row& row : {Row{temp.str() + "/missing", "File not found"},
                           Row{temp.str() + "/file", "Invalid filename"}}) {
        SCOPED_TRACE(row.root);
        try {
            pq::FolderSet::WholeTree(row.root);
            ADD_FAILURE() << "no failure";
        } catch (const pq::Failure& failure) {
            EXPECT_STREQ(failure.what(), row.message);
        }
    }
}

TEST(FolderTreeTest, UnreadableFolderIsKeptWithoutItsSubfolders) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    fs::create_directories(root + "/a/inner");
    fs::create_directories(root + "/b");
    fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root + "/b", fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::permissions(root + "/a", fs::perms::owner_exec);
    // Root reads every folder, so the walk is made by an ordinary user.
    const std::string tree = pqtest::RunAsOrdinaryUser([&] {
        std::string lines;
        for (const std::string& folder : pq::FolderSet::WholeTree(root).Paths())
            lines += folder + "\n";
        return lines;
    });
    EXPECT_EQ(tree, root + "\n" + root + "/a\n" + root + "/b\n");
}

// Folders are visited through handles opened relative to their parents: one swapped for a
// link, or for a file, after the listing is passed over with everything below it; one that
// is gone fails the visit at its turn.
// Opened ahead of their turns, which a run does to start a folder's work early, they are
// exactly the folders the visit reaches, and the same ones.
TEST(FolderTreeTest, VisitAndOpenPassOverFoldersSwappedAfterTheListing) {
    struct Row {
        const char* what;
        std::function<void(const fs::path& root, const fs::path& outside)> swap;
        std::vector<std::string> visited;
        const char* failure;
    };
    const std::vector<Row> rows = {
        {"nothing swapped",
         [](const fs::path&, const fs::path&) {},
         {"", "/a", "/a/deep", "/b"},
         nullptr},
        {"folder swapped for a link",
         [](const fs::path& root, const fs::path& outside) {
             fs::rename(root / "a", outside / "a-was-here");
             fs::create_directory_symlink(outside, root / "a");
         },
         {"", "/b"},
         nullptr},
        {"folder swapped for a file",
         [](const fs::path& root, const fs::path&) {
             fs::remove_all(root / "a");
             pqtest::WriteFile(root / "a", "x");
         },
         {"", "/b"},
         nullptr},
        {"deeper folder swapped for a link",
         [](const fs::path& root, const fs::path& outside) {
             fs::remove_all(root / "a" / "deep");
             fs::create_directory_symlink(outside, root / "a" / "deep");
         },
         {"", "/a", "/b"},
         nullptr},
        {"folder gone",
         [](const fs::path& root, const fs::path&) { fs::remove_all(root / "a"); },
         {""},
         "File not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder temp;
        pqtest::TempFolder outside;
        fs::create_directory(outside / "deep");
        const std::string root = fs::canonical(temp.path()).string();
        for (const char* folder : {"a/deep", "b"}) fs::create_directories(root + "/" + folder);
        const pq::FolderSet tree = pq::FolderSet::WholeTree(root);
        const std::vector<std::string> paths = tree.Paths();
        row.swap(root, outside.path());

        std::vector<std::string> visited;
        std::vector<ino_t> visitedInodes(paths.size(), 0);
        std::string failure;
        try {
            pq::FolderWalk walk(tree);
            for (std::size_t index = 0; index < paths.size(); ++index) {
                const std::shared_ptr<const pq::UniqueFd> entered = walk.Enter(index);
                if (!entered) continue;
                const int folderFd = entered->get();
                const std::string& path = paths[index];
                visited.push_back(path.substr(root.size()));
                // The handle is the listed folder itself, not whatever the path leads to now.
                struct stat byHandle {
                }, byPath{};
                ASSERT_EQ(::fstat(folderFd, &byHandle), 0);
                ASSERT_EQ(::stat(path.c_str(), &byPath), 0);
                EXPECT_EQ(byHandle.st_ino, byPath.st_ino);
                visitedInodes[index] = byHandle.st_ino;
            }
        } catch (const pq::Failure& error) {
            failure = error.what();
        }
        EXPECT_EQ(visited, row.visited);
        EXPECT_EQ(failure, row.failure ? row.failure : "");

        std::vector<std::string> opened;
        pq::FolderWalk ahead(tree);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            // Empty for a folder that is gone, where the visit failed, as for one passed over.
            const std::shared_ptr<const pq::UniqueFd> folder = ahead.OpenAhead(k);
            if (!folder) continue;
            struct stat st {};
            ASSERT_EQ(::fstat(folder->get(), &st), 0);
            if (visitedInodes[k] != 0) {
                EXPECT_EQ(st.st_ino, visitedInodes[k]);
            }
            opened.push_back(paths[k].substr(root.size()));
        }
        // A visit ends at a folder that is gone; opening ahead goes on with the next one.
        if (!row.failure) {
            EXPECT_EQ(opened, row.visited);
        }
    }
}

// A folder that cannot be entered at its turn is named itself in the failure, not a folder
// before it that was passed over.
TEST(FolderTreeTest, AFolderThatCannotBeEnteredIsTheFailuresPlace) {
    pqtest::TempFolder temp;
    pqtest::TempFolder outside;
    const std::string root = fs::canonical(temp.path()).string();
    for (const char* folder : {"a", "b"}) fs::create_directories(root + "/" + folder);
    const pq::FolderSet tree = pq::FolderSet::WholeTree(root);
    fs::remove_all(root + "/a");
    fs::create_directory_symlink(outside.path(), root + "/a");
    fs::remove_all(root + "/b");

    pq::NoProgress progress;
    pq::GalleryRun run(pq::RunOptions{});
    try {
        run.ProcessRequest(tree, {}, progress);
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "File not found");
        EXPECT_EQ(failure.Place(), root + "/b");
    }
    // The galleries page shows the same folder as failed and stops there.
    ASSERT_EQ(run.Account().folders.size(), 1u);  // the root; "a" was passed over
    const std::optional<pq::RunStop> stop = pq::StopOf(run.Account());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->folder, root + "/b");
    EXPECT_TRUE(stop->notReached.empty());
}

}  // namespace
