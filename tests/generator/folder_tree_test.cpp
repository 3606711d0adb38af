#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Failure.h"
#include "FolderTree.h"
#include "OrdinaryUser.h"
#include "TempFolder.h"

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
    EXPECT_EQ(pq::FolderTree(root), expected);
    // The root is spelled canonically whichever way it was named.
    fs::create_directory_symlink(root, temp.path() / "shortcut");
    EXPECT_EQ(pq::FolderTree(temp.str() + "/shortcut/"), expected);
}

TEST(FolderTreeTest, FolderWithoutSubfoldersIsTheWholeTree) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    EXPECT_EQ(pq::FolderTree(root), std::vector<std::string>{root});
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
            pq::FolderTree(row.root);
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
        for (const std::string& folder : pq::FolderTree(root)) lines += folder + "\n";
        return lines;
    });
    EXPECT_EQ(tree, root + "\n" + root + "/a\n" + root + "/b\n");
}

}  // namespace
