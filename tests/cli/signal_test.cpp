#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <pixelquarry/SignalCleanup.h>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "files/FileIo.h"
#include "files/OutputFile.h"

extern char** environ;

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

struct SignalRow {
    const char* name;
    int number;
};
// The second test takes the first two entries by position, so a new order here changes which
// signals it sends.
const SignalRow kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// A process with an output half written when the signal comes: the handler removes the
// temporary file and the process ends by the signal, as it would have without a handler.
TEST(SignalCleanupTest, SignalRemovesTheOutputInFlightAndEndsTheProcess) {
    for (const SignalRow& signal : kSignals) {
        SCOPED_TRACE(signal.name);
        pqtest::TempFolder folder;
        pqtest::WriteFile(folder / "index.html", "earlier");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            pq::InstallSignalCleanup();
            pq::UniqueFd dir = pq::EnterFolder(folder.str());
            pq::OutputFile output(dir.get(), "index.html");
            output.Write("half a page", 11);
            // Sent after Write, so the parent's read cannot return before the output is open.
            // _exit skips the destructors of the objects copied by fork, among them the parent's
            // TempFolder.
            if (::write(ready[1], "r", 1) != 1) ::_exit(3);
            // pause returns when a handler does, and the loop keeps the child from running on into
            // the parent's half of the test.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own write end, so a child that dies early gives a read of 0
        // here and not a hang.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(pqtest::FolderNames(folder.path()).size(), 2u);  // the temporary file is there

        ASSERT_EQ(::kill(child, signal.number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal.number);
        EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"index.html"});
        EXPECT_EQ(pqtest::ReadFile(folder / "index.html"), "earlier");
    }
}

// The real program, stopped by a signal in the middle of a folder of large thumbnails: it
// ends by the signal and leaves the folder as it was, without a temporary file, though many
// thumbnails were made and waited on the disk.
TEST(SignalCleanupTest, InterruptedRunLeavesOnlyWholeFiles) {
    for (const SignalRow& signal : {kSignals[0], kSignals[1]}) {
        SCOPED_TRACE(signal.name);
        pqtest::TempFolder folder;
        const std::string photo = [] {
            const auto bytes = pqtest::GradientJpeg(320, 240);
            return std::string(bytes.begin(), bytes.end());
        }();
        Names photos;
        for (int i = 0; i < 60; ++i) {
            photos.push_back("photo" + std::to_string(100 + i) + ".jpg");
            pqtest::WriteFile(folder / photos.back(), photo);
        }
        const pid_t child = pqtest::StartQuietly(
            {PIXELQUARRY_CLI_PATH, "--quiet", "--width", "2400", "--height", "1800", folder.str()});
        ASSERT_NE(child, -1);

        // Wait until the run is well under way: files of its own wait hidden in the folder.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto waiting = [&] {
            int count = 0;
            for (const std::string& name : pqtest::FolderNames(folder.path())) {
                count += name.starts_with(".pixelquarry-");
            }
            return count;
        };
        while (waiting() < 6 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(::kill(child, signal.number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
        EXPECT_EQ(WTERMSIG(status), signal.number);
        EXPECT_EQ(pqtest::FolderNames(folder.path()), photos);
    }
}

}  // namespace
