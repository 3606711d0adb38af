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

// The exit status of a finished run, or -1 when a signal ended it.
int WaitFor(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run killed with SIGKILL (the out-of-memory killer, a power loss) at many random moments:
// after every kill each visible file is whole, exactly what a clean run writes under its name
// (every thumbnail decodes, every page is complete). The temporary files a kill leaves are
// removed by the next run, so after a last run that ends the archive holds exactly a clean
// run's galleries and no hidden file.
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
        for (const auto& [path, bytes] : ContentOf(archive)) {
            if (fs::path(path).filename().string().starts_with('.')) {
                ++hiddenLeft;
                continue;
            }
            const auto same = expected.find(path);
            ASSERT_NE(same, expected.end()) << path;
            ASSERT_TRUE(bytes == same->second)
                << path << " is not whole after kill " << kills << " (seed " << seed << ")";
        }
    }
    std::printf("%d runs killed, %d ran to their end; %d temporary files left by the last\n", kills,
                finished, hiddenLeft);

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

}  // namespace
