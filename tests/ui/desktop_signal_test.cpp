#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The signals the process catches, as the system's process status lists them (SigCgt).
std::uint64_t CaughtSignals(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

std::uint64_t Bit(int signalNumber) { return std::uint64_t{1} << (signalNumber - 1); }

// The desktop program itself, started as a user starts it: it catches the signals that end a
// session or a terminal (SIGHUP, SIGTERM, SIGINT) to remove the temporary file of an output
// being written, and still ends by the signal, as the command line does.
TEST(DesktopProgramTest, EndingSignalsAreCaughtAndStillEndTheProgram) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        char program[] = PIXELQUARRY_DESKTOP_PATH;
        char platform[] = "-platform";
        char offscreen[] = "offscreen";
        char* argv[] = {program, platform, offscreen, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, program, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        const std::uint64_t wanted = Bit(SIGTERM) | Bit(SIGHUP) | Bit(SIGINT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((CaughtSignals(child) & wanted) != wanted &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(CaughtSignals(child) & wanted, wanted) << "the program catches none of them";

        ASSERT_EQ(::kill(child, signalNumber), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
    }
}

}  // namespace
