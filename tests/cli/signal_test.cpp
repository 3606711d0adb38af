/*
 * Checks that a run stopped by a signal dies of that signal and leaves no partial output behind.
 * The first test forks a child that holds an output open, and a pipe tells the parent when to send
 * the signal. The second starts the real program on sixty photos and signals it once a few
 * thumbnails exist. In both, the parent reaps the child before it looks at the folder, so nothing
 * is still being written or removed by then.
 */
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
// ends by the signal and leaves only whole files.
TEST(SignalCleanupTest, InterruptedRunLeavesOnlyWholeFiles) {
    for (const SignalRow& signal : {kSignals[0], kSignals[1]}) {
        SCOPED_TRACE(signal.name);
        pqtest::TempFolder folder;
        const std::string photo = [] {
            const auto bytes = pqtest::GradientJpeg(320, 240);
            return std::string(bytes.begin(), bytes.end());
        }();
        for (int i = 0; i < 60; ++i) {
            pqtest::WriteFile(folder / ("photo" + std::to_string(100 + i) + ".jpg"), photo);
        }
        // Enlarging 320 x 240 photos to 2400 x 1800 makes each thumbnail slow enough for the
        // signal to land mid-run.
        const pid_t child = pqtest::StartQuietly(
            {PIXELQUARRY_CLI_PATH, "--quiet", "--width", "2400", "--height", "1800", folder.str()});
        ASSERT_NE(child, -1);

        // Wait until the run is well under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto thumbnails = [&] {
            int count = 0;
            for (const std::string& name : pqtest::FolderNames(folder.path())) {
                count += name.starts_with("thumb_photo");
            }
            return count;
        };
        // After 60 seconds the loop gives up without failing; the check for three whole thumbnails
        // below then reports it.
        while (thumbnails() < 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(::kill(child, signal.number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
        EXPECT_EQ(WTERMSIG(status), signal.number);

        int whole = 0;
        for (const std::string& name : pqtest::FolderNames(folder.path())) {
            SCOPED_TRACE(name);
            EXPECT_NE(name[0], '.');
            if (!name.starts_with("thumb_photo")) continue;
            const std::string thumbnail = pqtest::ReadFile(folder / name);
            // FF D9 is the JPEG end-of-image marker, which a file cut short would lack.
            EXPECT_TRUE(thumbnail.ends_with("\xFF\xD9"));
            const pqtest::DecodedJpeg decoded = pqtest::DecodeJpeg(thumbnail);
            EXPECT_EQ(decoded.errorCode, -1);
            EXPECT_EQ(decoded.width, 2400);
            ++whole;
        }
        EXPECT_GE(whole, 3);
        // All sixty would mean that the signal interrupted nothing.
        EXPECT_LT(whole, 60);
    }
}

}  // namespace
