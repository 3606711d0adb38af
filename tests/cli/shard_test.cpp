/*
 * Runs the command-line program with --shard K/N and checks that the N shares of a folder tree are
 * a true partition of the work of one unsharded run. The checks go from the outside in: first
 * which values are refused, then which folders the shares print, then which files they leave on
 * disk. An unsharded run of the same tree is the yardstick for both later checks, so no folder
 * list or page is written out by hand here. Each case builds its tree in a temporary folder of its
 * own, since runs leave galleries behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileSnapshot.h"
#include "RunProcess.h"
#include "ShardTrees.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

namespace {

pqtest::ProcessResult Cli(const std::vector<std::string>& arguments) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
}

// The folders --print-folders -0 prints with `options` for `root`; empty after a failure.
Paths PrintedFolders(std::vector<std::string> options, const fs::path& root) {
    // The options come by value, so the caller's list stays as it was; the root goes last, after
    // every option.
    options.insert(options.end(), {"--print-folders", "-0", root.string()});
    const pqtest::ProcessResult result = Cli(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    Paths folders;
    // Each path ends with a NUL, the last one too, so a path may hold a newline. For "a\0b\0" the
    // loop takes "a" at 0, moves to 2, takes "b" and stops at 4, the size.
    for (std::size_t at = 0; at < result.out.size();) {
        const std::size_t end = result.out.find('\0', at);
        folders.push_back(result.out.substr(at, end - at));
        at = end + 1;
    }
    return folders;
}

TEST(CliShardTest, AShareOutsideItsBoundsIsAUsageError) {
    pqtest::TempFolder temp;
    // Ends with an opening quote; each row adds the value as it was given and the closing quote.
    const std::string range = "--shard: takes K/N, whole numbers with 0 <= K < N <= 100000: '";
    struct Row {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Shares count from 0, so 3/4 is the last of four and 4/4 is out. An empty value is a bad
    // share, while no value at all is a different error. The last two rows hold a good share but
    // lack -r or --tree.
    const std::vector<Row> rows = {
        {{"--tree", "--shard", "4/4"}, range + "4/4'"},
        {{"--tree", "--shard", "-1/4"}, range + "-1/4'"},
        {{"--tree", "--shard", "0/0"}, range + "0/0'"},
        {{"-r", "--shard", "0/100001"}, range + "0/100001'"},
        {{"--tree", "--shard", "3"}, range + "3'"},
        {{"--tree", "--shard", "a/2"}, range + "a/2'"},
        {{"--tree", "--shard", "1/2/3"}, range + "1/2/3'"},
        {{"--tree", "--shard", "/2"}, range + "/2'"},
        {{"--tree", "--shard=1/"}, range + "1/'"},
        {{"--tree", "--shard", ""}, range + "'"},
        {{"--tree", "--shard"}, "--shard: missing value"},
        {{"--shard", "0/2"}, "--shard goes with -r or --tree"},
        {{"--print-folders", "--shard", "0/2"}, "--shard goes with -r or --tree"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = row.arguments;
        // FOLDER first: "--shard" last must miss its value.
        arguments.insert(arguments.begin(), temp.str());
        SCOPED_TRACE(row.error);
        const pqtest::ProcessResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "pixelquarry-cli: " + row.error +
                                  "\nTry 'pixelquarry-cli --help' for more information.\n");
        EXPECT_EQ(result.out, "");
        // A refused run leaves nothing in the folder.
        EXPECT_EQ(pqtest::FolderNames(temp.path()), Paths{});
    }
    // The largest share count, and the last share of it, are taken.
    EXPECT_EQ(PrintedFolders({"--tree", "--shard", "99999/100000"}, temp.path()), Paths{});
    // The empty root is the only folder of its tree: share 0 gets it, and the last share prints
    // nothing yet still exits with 0.
    EXPECT_EQ(PrintedFolders({"--tree", "--shard", "0/100000"}, temp.path()), Paths{temp.str()});
}

// --print-folders with --shard K/N for every K, over every tree shape, with --tree and -r:
// the shares printed are disjoint, together the folders printed without --shard, each in
// their order, within the largest folder's photographs of each other.
TEST(CliShardTest, PrintedSharesAreTheRunsFoldersEachOnce) {
    for (const pqtest::ShardTree& tree : pqtest::ShardTrees()) {
        pqtest::TempFolder temp;
        const fs::path root = fs::canonical(temp.path()) / "archive";
        tree.make(root);
        for (const char* selection : {"--tree", "-r"}) {
            const Paths all = PrintedFolders({selection}, root);
            // The photographs of the fullest folder bound the imbalance, because a folder is never
            // split between shares.
            std::size_t largest = 0;
            for (const std::string& path : all) {
                largest = std::max(largest, pqtest::PhotographsIn(path));
            }
            for (const std::size_t count : {1u, 2u, 3u, 7u}) {
                SCOPED_TRACE(std::string(tree.name) + ", " + selection + ", " +
                             std::to_string(count) + " shares");
                Paths together;
                std::vector<std::size_t> loads;
                for (std::size_t k = 0; k < count; ++k) {
                    const std::string shard = std::to_string(k) + "/" + std::to_string(count);
                    const Paths share = PrintedFolders({selection, "--shard", shard}, root);
                    // The comparison ranks a path by its place in the full list, not by its
                    // letters, so this asks whether the share is a subsequence of that list. A
                    // path the full run did not print ranks behind all others and is not found.
                    EXPECT_TRUE(std::includes(all.begin(), all.end(), share.begin(), share.end(),
                                              [&](const std::string& a, const std::string& b) {
                                                  return std::find(all.begin(), all.end(), a) <
                                                         std::find(all.begin(), all.end(), b);
                                              }))
                        << "share " << shard << " is not in the run's order";
                    // Starting from 0 gives a share without folders a load too, so it counts in
                    // the spread.
                    loads.push_back(0);
                    for (const std::string& path : share)
                        loads.back() += pqtest::PhotographsIn(path);
                    together.insert(together.end(), share.begin(), share.end());
                }
                // Sorts a copy, because the next share count still needs the run's own order.
                // Comparing whole lists finds both gaps and repeats: for folders x and y, two
                // shares that both print x give x, x.
                Paths sortedAll = all;
                std::sort(sortedAll.begin(), sortedAll.end());
                std::sort(together.begin(), together.end());
                EXPECT_EQ(together, sortedAll);
                // For example, folders of 5, 3 and 1 photographs split as 5 and 3 + 1 differ by 1,
                // well within 5.
                EXPECT_LE(pqtest::Spread(loads), largest);
            }
        }
    }
}

// The shards of every tree shape, run one after another in either order or all at once, then
// one --tree --update run: byte for byte the galleries of one --tree run, galleries page
// included; the shards write no galleries page, and the last run makes no thumbnail.
TEST(CliShardTest, SharesThenOneUpdateRunGiveTheFilesOfOneTreeRun) {
    constexpr std::size_t kShares = 3;
    for (const pqtest::ShardTree& tree : pqtest::ShardTrees()) {
        for (const char* selection : {"--tree", "-r"}) {
            // With -r only the flat shape is run; the other shapes are covered with --tree.
            if (std::string(selection) == "-r" && std::string(tree.name) != "flat") continue;
            pqtest::TempFolder temp;
            // The same folder name for every copy: the galleries page shows it.
            const fs::path single = fs::canonical(temp.path()) / "single" / "archive";
            tree.make(single);
            // Stops the test on failure, since every later comparison rests on this tree.
            ASSERT_EQ(Cli({"--quiet", selection, single.string()}).exitCode, 0);
            const pqtest::TreeContent expected = pqtest::ContentOf(single);
            for (const char* order : {"in order", "backwards", "at once"}) {
                SCOPED_TRACE(std::string(tree.name) + ", " + selection + ", " + order);
                const fs::path root = fs::canonical(temp.path()) / order / "archive";
                tree.make(root);
                // Sized before any thread starts: each share writes only its own element, so the
                // threads need no lock.
                std::vector<pqtest::ProcessResult> results(kShares);
                auto runShare = [&](std::size_t k) {
                    // The "/3" is kShares written out; the two must change together.
                    results[k] = Cli({selection, "--shard", std::to_string(k) + "/3", "--jobs", "2",
                                      root.string()});
                };
                if (std::string(order) == "at once") {
                    std::vector<std::thread> shards;
                    for (std::size_t k = 0; k < kShares; ++k) shards.emplace_back(runShare, k);
                    // Joining here keeps the results and root, which the threads use by reference,
                    // alive until they are done.
                    for (std::thread& shard : shards) shard.join();
                } else {
                    for (std::size_t k = 0; k < kShares; ++k) {
                        // Backwards, k = 0, 1, 2 runs shares 2, 1, 0.
                        runShare(std::string(order) == "in order" ? k : kShares - 1 - k);
                    }
                }
                for (const pqtest::ProcessResult& result : results) {
                    EXPECT_EQ(result.exitCode, 0) << result.err;
                    EXPECT_EQ(result.out.find("galleries.html"), std::string::npos) << result.out;
                }
                EXPECT_FALSE(fs::exists(root / "galleries.html"));
                // Runs without --quiet, because the closing account on stderr is checked next.
                const pqtest::ProcessResult last = Cli({selection, "--update", root.string()});
                EXPECT_EQ(last.exitCode, 0) << last.err;
                // The program's name in front of the 0 keeps a count such as 10 from matching.
                EXPECT_NE(last.err.find("pixelquarry-cli: 0 thumbnails made, "), std::string::npos)
                    << last.err;
                // Compared inside EXPECT_TRUE so that a failure does not print the bytes of every
                // file.
                EXPECT_TRUE(pqtest::ContentOf(root) == expected)
                    << "not the files of one " << selection << " run";
            }
        }
    }
}

}  // namespace
