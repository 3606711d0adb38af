#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FileSnapshot.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
using pqtest::ContentOf;
using pqtest::TreeContent;

// archive/*.jpg, archive/a/*.jpg, archive/a/deep/*.jpg, archive/b/*.jpg
void MakeArchive(const fs::path& root) {
    for (const char* folder : {"", "a", "a/deep", "b"}) {
        fs::create_directories(root / folder);
        for (int i = 0; i < 4; ++i) {
            pqtest::WriteFile(root / folder / ("photo" + std::to_string(i) + ".jpg"),
                              pqtest::GradientJpeg(240 + 16 * i, 180));
        }
    }
}

// Starts the command line's --tree run over `archive`, its output thrown away.
pid_t StartTreeRun(const fs::path& archive) {
    return pqtest::StartQuietly(
        {PIXELQUARRY_CLI_PATH, "--quiet", "--tree", "--width", "80", archive.string()});
}

// The rank of an output in the renames at a folder's end: pictures, pages, index.html last.
int RenameRank(const std::string& name) {
    if (!name.ends_with(".html")) return 1;
    return name == "index.html" ? 3 : 2;
}

// Holds every visible file of `now` to be the earlier run's or the new one's, whole, and each
// folder to be one run's gallery or a mixture that a kill inside its renames can leave: the new
// files rank no later than the earlier ones, so no page names a file that is not there and
// index.html is new only when everything else is. The galleries page, written after the
// folders, may be either. True when some folder is such a mixture.
bool ExpectOneRunPerFolder(const TreeContent& now, const TreeContent& expected,
                           const TreeContent& earlier, const std::string& context) {
    std::map<std::string, std::pair<int, int>> ranks;  // folder: latest new, earliest earlier
    for (const auto& [path, bytes] : now) {
        const fs::path file(path);
        const std::string name = file.filename().string();
        if (name.starts_with('.')) continue;
        const auto fresh = expected.find(path);
        const auto old = earlier.find(path);
        const bool isNew = fresh != expected.end() && bytes == fresh->second;
        const bool isOld = old != earlier.end() && bytes == old->second;
        EXPECT_TRUE(isNew || isOld) << path << " is neither run's, " << context;
        if (isNew == isOld || name == "galleries.html") continue;
        auto& [latestNew, earliestOld] =
            ranks.try_emplace(file.parent_path().string(), std::pair{0, 4}).first->second;
        if (isNew) latestNew = std::max(latestNew, RenameRank(name));
        if (isOld) earliestOld = std::min(earliestOld, RenameRank(name));
    }
    bool mixture = false;
    for (const auto& [folder, rank] : ranks) {
        EXPECT_LE(rank.first, rank.second)
            << "folder '" << folder << "' holds a new page beside an earlier picture, " << context;
        mixture = mixture || (rank.first > 0 && rank.second < 4);
    }
    return mixture;
}

// `--update` over a copy of `archive`, with the new run's settings: the copy must come out
// exactly as a clean run's galleries, without a hidden file.
void ExpectUpdateMends(const fs::path& archive, const fs::path& scratch,
                       const TreeContent& expected, const std::string& context) {
    const fs::path copy = scratch / "archive";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy(archive, copy, fs::copy_options::recursive);
    const pqtest::ProcessResult mended = pqtest::RunProcess(
        PIXELQUARRY_CLI_PATH, {"--quiet", "--update", "--tree", "--width", "80", copy.string()});
    EXPECT_EQ(mended.exitCode, 0) << mended.err;
    EXPECT_TRUE(ContentOf(copy) == expected) << "--update did not mend it, " << context;
}

// The exit status of a finished run, or -1 when a signal ended it.
int WaitFor(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run killed with SIGKILL (the out-of-memory killer, a power loss) at many random moments,
// over an archive that holds galleries of an earlier run of another size: after every kill each
// visible file is whole, the earlier run's or exactly what a clean run writes under its name
// (every thumbnail decodes, every page is complete), and each folder is one run's gallery, or
// a mixture of the two that a kill inside its renames left, which --update mends. The
// temporary files a kill leaves are removed by the next run, so after a last run that ends the
// archive holds exactly a clean run's galleries and no hidden file.
TEST(KilledRunTest, EveryKillLeavesWholeFilesAndTheNextRunClearsUp) {
    pqtest::TempFolder temp;
    // Named as the archive below: the galleries page bears its folder's name.
    const fs::path clean = temp / "clean" / "archive";
    MakeArchive(clean);
    // How long a whole run takes here: the kills fall anywhere inside it.
    std::vector<std::chrono::microseconds> durations;
    for (int k = 0; k < 3; ++k) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t run = StartTreeRun(clean);
        ASSERT_GT(run, 0);
        ASSERT_EQ(WaitFor(run), 0);
        durations.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start));
    }
    std::sort(durations.begin(), durations.end());
    const TreeContent expected = ContentOf(clean);
    for (const auto& [path, bytes] : expected) {
        const std::string name = fs::path(path).filename().string();
        if (!name.starts_with("thumb_") || !name.ends_with(".jpg")) continue;
        const pqtest::DecodedJpeg thumbnail = pqtest::DecodeJpeg(bytes);
        ASSERT_EQ(thumbnail.errorCode, -1) << path;
        ASSERT_EQ(thumbnail.warnings, 0) << path;
    }

    const fs::path archive = temp / "archive";
    MakeArchive(archive);
    ASSERT_EQ(pqtest::RunProcess(PIXELQUARRY_CLI_PATH,
                                 {"--quiet", "--tree", "--width", "60", archive.string()})
                  .exitCode,
              0);
    const TreeContent earlier = ContentOf(archive);
    int mixtures = 0;
    const unsigned seed = std::random_device{}();
    std::printf("seed %u, a whole run takes %lld us\n", seed,
                static_cast<long long>(durations[1].count()));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, durations[1].count());
    int kills = 0;
    int finished = 0;
    int hiddenLeft = 0;
    while (kills < 200) {
        ASSERT_LT(finished, 200) << "the runs end before the kills reach them";
        const auto start = std::chrono::steady_clock::now();
        const pid_t run = StartTreeRun(archive);
        ASSERT_GT(run, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(run, SIGKILL);
        const int status = WaitFor(run);
        if (status == -1) {
            ++kills;
        } else {
            ASSERT_EQ(status, 0);
            ++finished;
            // Runs got faster than when they were timed (the other tests that loaded the
            // machine then have ended): the kills keep within what a whole run takes now.
            const long long took = std::chrono::duration_cast<std::chrono::microseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            if (took < moment.max()) {
                moment = std::uniform_int_distribution<long long>(0, took);
            }
        }
        hiddenLeft = 0;
        const TreeContent now = ContentOf(archive);
        for (const auto& [path, bytes] : now) {
            hiddenLeft += fs::path(path).filename().string().starts_with('.');
        }
        const std::string context =
            "after kill " + std::to_string(kills) + " (seed " + std::to_string(seed) + ")";
        const bool mixture = ExpectOneRunPerFolder(now, expected, earlier, context);
        mixtures += mixture;
        if (mixture || kills % 25 == 0)
            ExpectUpdateMends(archive, temp / "mend", expected, context);
        if (::testing::Test::HasFailure()) break;
    }
    std::printf(
        "%d runs killed, %d ran to their end, %d left a folder mixed; %d temporary files "
        "left by the last\n",
        kills, finished, mixtures, hiddenLeft);

    const pid_t last = StartTreeRun(archive);
    ASSERT_GT(last, 0);
    ASSERT_EQ(WaitFor(last), 0);
    const TreeContent after = ContentOf(archive);
    std::vector<std::string> hidden;
    for (const auto& [path, bytes] : after) {
        if (fs::path(path).filename().string().starts_with('.')) hidden.push_back(path);
    }
    EXPECT_EQ(hidden.size(), 0u) << "left, among others: " << (hidden.empty() ? "" : hidden[0]);
    EXPECT_TRUE(after == expected) << "the galleries differ from a clean run's";
}

// A run cut off at each of its renames in turn (the Nth renameat kills the process, N = 1, 2,
// ... until the run makes fewer), over an archive of an earlier run of another size: every
// cut leaves each folder one run's gallery or a mixture whose pages name only files that are
// there, and --update turns it into exactly a clean run's galleries.
TEST(KilledRunTest, AKillAtEachRenameLeavesWorkingPagesThatUpdateMends) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's runtime";
#endif
    pqtest::TempFolder temp;
    const fs::path clean = temp / "clean" / "archive";
    MakeArchive(clean);
    const Names newRun = {"--quiet", "--tree", "--width", "80"};
    auto run = [](Names arguments, const fs::path& archive,
                  const pqtest::ProcessOptions& options = {}) {
        arguments.push_back(archive.string());
        return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments, options);
    };
    ASSERT_EQ(run(newRun, clean).exitCode, 0);
    const TreeContent expected = ContentOf(clean);
    const fs::path start = temp / "start" / "archive";
    MakeArchive(start);
    ASSERT_EQ(run({"--quiet", "--tree", "--width", "60"}, start).exitCode, 0);
    const TreeContent earlier = ContentOf(start);

    int mixtures = 0;
    long n = 1;
    for (;; ++n) {
        const fs::path archive = temp / "archive";
        fs::remove_all(archive);
        fs::copy(start, archive, fs::copy_options::recursive);
        const fs::path reached = temp / "reached";
        fs::remove(reached);
        pqtest::ProcessOptions options;
        options.environment = {std::string("LD_PRELOAD=") + PIXELQUARRY_FAIL_LIBRARY,
                               "PQ_FAIL_CALL=rename", "PQ_FAIL_AT=" + std::to_string(n),
                               "PQ_FAIL_KILL=1", "PQ_FAIL_REPORT=" + reached.string()};
        const pqtest::ProcessResult cut = run(newRun, archive, options);
        const std::string context = "killed at rename " + std::to_string(n);
        if (!fs::exists(reached)) {
            EXPECT_EQ(cut.exitCode, 0) << cut.err;
            EXPECT_TRUE(ContentOf(archive) == expected);
            break;
        }
        ASSERT_EQ(cut.exitCode, -1) << context << ": " << cut.err;
        mixtures += ExpectOneRunPerFolder(ContentOf(archive), expected, earlier, context);
        ExpectUpdateMends(archive, temp / "mend", expected, context);
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("%ld renames cut one at a time, %d left a folder mixed\n", n - 1, mixtures);
    EXPECT_GT(mixtures, 0) << "no cut fell inside a folder's renames";
}

}  // namespace
