#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

#include "FileSnapshot.h"
#include "ShardTrees.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "files/Listing.h"
#include "request/FolderShare.h"

namespace fs = std::filesystem;
using Sizes = std::vector<std::size_t>;
using Paths = std::vector<std::string>;

namespace {

// The photographs (or, with `folders`, the folders) each of `count` shares got.
Sizes Loads(const Sizes& shares, const Sizes& photographs, std::size_t count, bool folders) {
    Sizes loads(count, 0);
    for (std::size_t k = 0; k < shares.size(); ++k)
        loads[shares[k]] += folders ? 1 : photographs[k];
    return loads;
}

// Rows of folders by their photographs, split into shares of several counts: each folder gets
// one share below the count; no share holds more photographs than another by more than the
// largest folder holds; with no photographs anywhere, the folders spread evenly; and the same
// folders given in another order get the same shares.
TEST(AssignSharesTest, DependsOnPathsAndCountsAloneWithinTheLargestFolder) {
    struct Row {
        const char* name;
        Sizes photographs;
    };
    std::mt19937 random(7);
    Sizes skewed;
    for (int k = 0; k < 300; ++k) {
        // Mostly small folders and a few very large ones, as real archives are.
        skewed.push_back(random() % 10 == 0 ? random() % 3000 : random() % 40);
    }
    Sizes ramp;
    for (std::size_t k = 1; k <= 50; ++k) ramp.push_back(k);
    const std::vector<Row> rows = {
        {"no folder", {}},
        {"one folder", {9}},
        {"equal folders", Sizes(10, 3)},
        {"one to fifty", ramp},
        {"half in one folder", {60, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"no photograph", Sizes(17, 0)},
        {"skewed", skewed},
    };
    for (const Row& row : rows) {
        Paths paths;
        for (std::size_t k = 0; k < row.photographs.size(); ++k) {
            paths.push_back("/archive/folder " + std::to_string(k));
        }
        const std::size_t largest =
            row.photographs.empty()
                ? 0
                : *std::max_element(row.photographs.begin(), row.photographs.end());
        for (const std::size_t count : {1u, 2u, 3u, 7u, 64u, 100000u}) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(count) + " shares");
            const Sizes shares = pq::AssignShares(paths, row.photographs, count);
            ASSERT_EQ(shares.size(), paths.size());
            for (const std::size_t share : shares) ASSERT_LT(share, count);
            EXPECT_LE(pqtest::Spread(Loads(shares, row.photographs, count, false)), largest);
            if (largest == 0) {
                EXPECT_LE(pqtest::Spread(Loads(shares, row.photographs, count, true)), 1u);
            }
            if (count >= paths.size()) {
                const Sizes folders = Loads(shares, row.photographs, count, true);
                EXPECT_LE(*std::max_element(folders.begin(), folders.end()), 1u);
            }
            // Reversed and shuffled: each path keeps its share.
            std::vector<std::size_t> order(paths.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
            std::shuffle(order.begin(), order.end(), random);
            Paths otherPaths;
            Sizes otherPhotographs;
            for (const std::size_t k : order) {
                otherPaths.push_back(paths[k]);
                otherPhotographs.push_back(row.photographs[k]);
            }
            const Sizes otherShares = pq::AssignShares(otherPaths, otherPhotographs, count);
            for (std::size_t k = 0; k < order.size(); ++k) {
                EXPECT_EQ(otherShares[k], shares[order[k]]) << paths[order[k]];
            }
        }
    }
}

// The rule as the README states it, on four folders in two shares: 5 photographs to share 0,
// then 3 to share 1, the other 3 to share 1 (3 < 5), and the last one to share 0 (5 < 6); of
// equal counts, the path first in byte order ("/b" before "/c") goes first.
TEST(AssignSharesTest, LargestFirstToTheLeastLoadedShare) {
    EXPECT_EQ(pq::AssignShares({"/d", "/c", "/b", "/a"}, {1, 3, 3, 5}, 2), (Sizes{0, 1, 1, 0}));
    // Without photographs, the fewest folders decide, then the lowest share.
    EXPECT_EQ(pq::AssignShares({"/a", "/b", "/c"}, {0, 0, 0}, 2), (Sizes{0, 1, 0}));
    // "B" (0x42) comes before "a" (0x61) in byte order, whatever a collation says.
    EXPECT_EQ(pq::AssignShares({"/a", "/B"}, {2, 2}, 2), (Sizes{1, 0}));
}

// A photograph is what a run makes a thumbnail of: a .jpg file in any case, or a link to one,
// not hidden, not one of the program's own files.
TEST(FolderShareTest, APhotographIsAFileTheRunMakesAThumbnailOf) {
    pqtest::TempFolder temp;
    const std::vector<unsigned char> photo = pqtest::GradientJpeg(8, 8);
    for (const char* name : {"a.jpg", "B.JPG", "c.Jpg", "thumb_a.jpg", "pixelquarry.jpg",
                             ".hidden.jpg", "d.jpeg", "e.png", "f.jpg.txt"}) {
        pqtest::WriteFile(temp / name, photo);
    }
    fs::create_symlink("a.jpg", temp / "link.jpg");
    fs::create_symlink("missing", temp / "dangling.jpg");
    fs::create_directory(temp / "folder.jpg");
    const int folder = ::open(temp.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(pq::CountPhotographs(folder), 5u);  // a, B, c, d.jpeg, link
    ::close(folder);
    EXPECT_EQ(pqtest::PhotographsIn(temp.path()), 5u);
}

// Every tree shape split into 1, 2, 3, 5 and 16 shares: each share keeps the tree's order;
// together they are the tree's folders, each once; a set made again gives the same shares;
// their photographs are within the largest folder of each other; a folder of half the
// photographs shares its task with no other photograph; folders without photographs spread
// evenly.
TEST(FolderShareTest, SharesOfATreeAreDisjointCompleteDeterministicAndBalanced) {
    for (const pqtest::ShardTree& tree : pqtest::ShardTrees()) {
        pqtest::TempFolder temp;
        const fs::path root = fs::canonical(temp.path()) / "archive";
        tree.make(root);
        const pq::FolderSet whole = pq::FolderSet::WholeTree(root.string());
        const Paths all = whole.Paths();
        Sizes photographs;
        for (const std::string& path : all) photographs.push_back(pqtest::PhotographsIn(path));
        const std::size_t largest = *std::max_element(photographs.begin(), photographs.end());
        for (const std::size_t count : {1u, 2u, 3u, 5u, 16u}) {
            SCOPED_TRACE(std::string(tree.name) + ", " + std::to_string(count) + " shares");
            Paths together;
            Sizes loads;
            Sizes folders;
            for (std::size_t k = 0; k < count; ++k) {
                const Paths share = whole.Share(k, count).Paths();
                EXPECT_EQ(pq::FolderSet::WholeTree(root.string()).Share(k, count).Paths(), share);
                // In the tree's order: each path found after the one before it.
                auto at = all.begin();
                std::size_t load = 0;
                for (const std::string& path : share) {
                    at = std::find(at, all.end(), path);
                    ASSERT_NE(at, all.end()) << path << " out of order or not of the tree";
                    load += photographs[static_cast<std::size_t>(at - all.begin())];
                }
                together.insert(together.end(), share.begin(), share.end());
                loads.push_back(load);
                folders.push_back(share.size());
                // Its share takes no other photograph (folders without any may join it).
                if (tree.make == pqtest::ShardTrees()[2].make && count > 1 &&
                    std::count(share.begin(), share.end(), (root / "huge").string()) > 0) {
                    EXPECT_EQ(load, pqtest::PhotographsIn(root / "huge"));
                }
            }
            Paths sortedAll = all;
            std::sort(sortedAll.begin(), sortedAll.end());
            std::sort(together.begin(), together.end());
            EXPECT_EQ(together, sortedAll);
            EXPECT_LE(pqtest::Spread(loads), largest);
            if (largest == 0) EXPECT_LE(pqtest::Spread(folders), 1u);
        }
    }
}

// A share's run writes the galleries of its own folders and nothing in any other, though it
// opens the others to reach the folders below them.
TEST(FolderShareTest, AShareRunsItsFoldersAloneReachingThemThroughTheOthers) {
    pqtest::TempFolder temp;
    const fs::path root = fs::canonical(temp.path()) / "archive";
    pqtest::ShardTrees()[1].make(root);  // deep: most folders lie below other shares' folders
    const pq::FolderSet whole = pq::FolderSet::WholeTree(root.string());
    for (std::size_t k = 0; k < 3; ++k) {
        const pq::FolderSet share = whole.Share(k, 3);
        Paths run;
        pq::RunOptions options;
        options.onFolderStart = [&](const std::string& folder, std::size_t) {
            run.push_back(folder);
        };
        pq::NoProgress progress;
        pq::GalleryRun(options).ProcessRequest(share, {}, progress);
        EXPECT_EQ(run, share.Paths());
    }
    for (const std::string& path : whole.Paths()) {
        EXPECT_EQ(fs::exists(fs::path(path) / "index.html"), pqtest::PhotographsIn(path) >= 2)
            << path;
    }
    // Every folder was run once: a second run over the whole tree with --update would find
    // the same files; here each share's galleries are those of one run of the whole tree.
    const auto byShares = pqtest::ContentOf(root);
    const fs::path single = fs::canonical(temp.path()) / "single";
    pqtest::ShardTrees()[1].make(single);
    pq::NoProgress progress;
    pq::GalleryRun(pq::RunOptions{})
        .ProcessRequest(pq::FolderSet::WholeTree(single.string()), {}, progress);
    EXPECT_TRUE(byShares == pqtest::ContentOf(single));
}

// archive/a/b with the photographs in b alone: of two shares, b's is the one without a (the
// most photographs go first). Once a is swapped for a link to a folder that also holds b, the
// share passes b over, as a run of the whole tree does: nothing below a link is written.
TEST(FolderShareTest, AWayPointSwappedForALinkPassesOverTheFoldersBelowIt) {
    pqtest::TempFolder temp;
    const fs::path base = fs::canonical(temp.path());
    const fs::path root = base / "archive";
    for (const fs::path& folder : {root / "a" / "b", base / "outside" / "b"}) {
        fs::create_directories(folder);
        pqtest::WriteFile(folder / "1.jpg", pqtest::GradientJpeg(8, 8));
        pqtest::WriteFile(folder / "2.jpg", pqtest::GradientJpeg(8, 8));
    }
    const pq::FolderSet share = pq::FolderSet::WholeTree(root.string()).Share(0, 2);
    ASSERT_EQ(share.Paths(), Paths{(root / "a" / "b").string()});
    fs::rename(root / "a", base / "moved");
    fs::create_directory_symlink(base / "outside", root / "a");

    std::size_t started = 0;
    pq::RunOptions options;
    options.onFolderStart = [&](const std::string&, std::size_t) { ++started; };
    pq::NoProgress progress;
    pq::GalleryRun(options).ProcessRequest(share, {}, progress);
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(pqtest::FolderNames(base / "outside" / "b"), (Paths{"1.jpg", "2.jpg"}));
    EXPECT_EQ(pqtest::FolderNames(base / "moved" / "b"), (Paths{"1.jpg", "2.jpg"}));
}

}  // namespace
