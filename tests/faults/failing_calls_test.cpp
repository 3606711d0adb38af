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
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FileSnapshot.h"
#include "TempFolder.h"
#include "TestJpeg.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using pqtest::ContentOf;
using pqtest::TreeContent;

bool IsHidden(const std::string& path) { return fs::path(path).filename().string()[0] == '.'; }

// What a killed run of long ago left in each folder: the run under test removes it first.
const char kLeftByAKill[] = ".pixelquarry-00000000000000aa.tmp";

const std::vector<std::string> kFolders = {"", "sub"};

// archive/{a,b}.jpg and archive/sub/{a,b}.jpg.
void MakeArchive(const fs::path& root) {
    for (const std::string& folder : kFolders) {
        fs::create_directories(root / folder);
        pqtest::WriteFile(root / folder / "a.jpg", pqtest::GradientJpeg(64, 48));
        pqtest::WriteFile(root / folder / "b.jpg", pqtest::GradientJpeg(48, 64));
    }
}

struct Outcome {
    bool ended = false;  // false: still running after the time allowed (then killed)
    int exitCode = -1;   // -1 when a signal ended it
    int signal = 0;
    bool reached = false;  // the Nth call was made (and failed)
    std::string err;
};

// One --tree run of the command line with the Nth call of `call` failing.
Outcome RunFailing(const fs::path& archive, const std::string& width, const std::string& call,
                   long n, const fs::path& work) {
    const fs::path report = work / "reached";
    const fs::path errFile = work / "stderr";
    fs::remove(report);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    if (!call.empty()) {
        environment.push_back(std::string("LD_PRELOAD=") + PIXELQUARRY_FAIL_LIBRARY);
        environment.push_back("PQ_FAIL_CALL=" + call);
        environment.push_back("PQ_FAIL_AT=" + std::to_string(n));
        environment.push_back("PQ_FAIL_REPORT=" + report.string());
    }
    const std::vector<std::string> arguments = {
        PIXELQUARRY_CLI_PATH, "--quiet", "--tree", "--width", width, archive.string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) return outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    outcome.ended = true;
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.reached = fs::exists(report);
    outcome.err = pqtest::ReadFile(errFile);
    return outcome;
}

// Each folder is one run's gallery (the galleries page, written after the folders, aside): no
// name of a folder holds a new file beside one that is still the earlier. The folder the
// failure was in (when known: memory that ran out is told as FOLDER's, wherever the run was)
// holds its earlier gallery, unless every folder is done and the failure was the galleries
// page's, written after them.
void ExpectEachFolderOneRunsGallery(const TreeContent& after, const TreeContent& expected,
                                    const TreeContent& earlier,
                                    const std::optional<fs::path>& failedFolder) {
    std::map<fs::path, std::pair<int, int>> kinds;  // folder: new files, earlier files
    for (const auto& [path, bytes] : after) {
        if (IsHidden(path) || path == "galleries.html") continue;
        const auto same = expected.find(path);
        const auto before = earlier.find(path);
        const bool isNew = same != expected.end() && bytes == same->second;
        const bool isEarlier = before != earlier.end() && bytes == before->second;
        if (isNew == isEarlier) continue;
        auto& [newFiles, earlierFiles] = kinds[fs::path(path).parent_path()];
        (isNew ? newFiles : earlierFiles) += 1;
    }
    for (const auto& [folder, count] : kinds) {
        EXPECT_TRUE(count.first == 0 || count.second == 0)
            << "folder '" << folder.string() << "' holds " << count.first << " new files beside "
            << count.second << " earlier ones";
    }
    const bool foldersDone = std::all_of(kinds.begin(), kinds.end(),
                                         [](const auto& kind) { return kind.second.second == 0; });
    if (failedFolder && kinds.contains(*failedFolder) && !foldersDone) {
        EXPECT_EQ(kinds[*failedFolder].first, 0)
            << "the failed folder '" << failedFolder->string() << "' changed";
    }
}

// The loops of SQLite's I/O-error and out-of-memory tests over a small --tree run: the Nth
// call of each function fails, N = 1, 2, 3, ... until the run makes fewer calls. Every run ends
// by itself with status 0 and the whole galleries, or with status 1, one failure line naming
// the file or folder (malloc: before the run knows its folder, the line has no name), perhaps
// its hint, and the line that counts the folders the run did not reach; never a crash, an
// abort or a hang. Each folder is then entirely the gallery written before or entirely the new
// one: a failure anywhere in a folder's run, its flush and its renames included, leaves every
// name of that folder as it was. No temporary file of the run is left. Each folder also holds
// what a killed run left, so that its removal is one of the calls.
TEST(FailingCallsTest, EveryFailedCallEndsTheRunWithOneLineAndWholeFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's runtime";
#endif
    pqtest::TempFolder temp;
    const fs::path work = temp / "work";
    fs::create_directory(work);
    // Every archive is named "archive": the galleries page bears its folder's name.
    const fs::path template_ = temp / "template" / "archive";
    MakeArchive(template_);
    // The gallery written earlier, with another width: after a failure each file is this one or
    // the new one, whole.
    ASSERT_EQ(RunFailing(template_, "30", "", 0, work).exitCode, 0);
    TreeContent earlier = ContentOf(template_);
    for (const std::string& folder : kFolders) {
        pqtest::WriteFile(template_ / folder / kLeftByAKill, "cut sho");
    }
    const fs::path clean = temp / "clean" / "archive";
    fs::create_directories(clean.parent_path());
    fs::copy(template_, clean, fs::copy_options::recursive);
    ASSERT_EQ(RunFailing(clean, "40", "", 0, work).exitCode, 0);
    const TreeContent expected = ContentOf(clean);
    for (const auto& [path, bytes] : expected) ASSERT_FALSE(IsHidden(path)) << path;
    ASSERT_NE(expected.at("thumb_a.jpg"), earlier.at("thumb_a.jpg"));

    for (const std::string call :
         {"open", "read", "write", "fsync", "syncfs", "rename", "unlink", "malloc"}) {
        std::map<std::string, int> endings;
        long n = 1;
        for (;; ++n) {
            SCOPED_TRACE(call + " call " + std::to_string(n) + " fails");
            const fs::path archive = temp / "archive";
            fs::remove_all(archive);
            fs::copy(template_, archive, fs::copy_options::recursive);
            const Outcome outcome = RunFailing(archive, "40", call, n, work);
            ASSERT_TRUE(outcome.ended) << "the run hangs";
            ASSERT_EQ(outcome.signal, 0) << outcome.err;
            if (!outcome.reached) {
                // Fewer calls than N: a run like any other.
                EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
                EXPECT_TRUE(ContentOf(archive) == expected);
                break;
            }
            // What the killed run left stays in a folder the run did not reach, or where its
            // removal was the call that failed; it is no file of this run.
            TreeContent after = ContentOf(archive);
            const std::size_t leftByAKill = std::erase_if(after, [](const auto& entry) {
                return fs::path(entry.first).filename() == kLeftByAKill;
            });
            if (outcome.exitCode == 0) {
                EXPECT_EQ(outcome.err, "");
                // A failed removal of an earlier file, which waits under a hidden name once
                // the new one has taken its place, leaves that copy for the next run to remove.
                const std::size_t earlierCopies = std::erase_if(after, [&](const auto& entry) {
                    if (!IsHidden(entry.first)) return false;
                    return std::any_of(earlier.begin(), earlier.end(), [&](const auto& file) {
                        return file.second == entry.second;
                    });
                });
                EXPECT_TRUE(after == expected) << "a run that ended well left another gallery";
                EXPECT_EQ(leftByAKill + earlierCopies, call == "unlink" ? 1u : 0u);
                ++endings["done"];
                continue;
            }
            ASSERT_EQ(outcome.exitCode, 1) << outcome.err;
            // "pixelquarry-cli: PATH: MESSAGE. REASON", and at most one hint line after it.
            const std::string start = "pixelquarry-cli: ";
            const std::string named = start + archive.string();
            const std::size_t lineEnd = outcome.err.find('\n');
            ASSERT_NE(lineEnd, std::string::npos) << outcome.err;
            const std::string line = outcome.err.substr(0, lineEnd);
            std::string rest = outcome.err.substr(lineEnd + 1);
            // The last line of a run the failure stopped in a folder of the set.
            static const std::regex stopLine(
                "pixelquarry-cli: the run stopped at [^\n]*: (0 folders after it were|1 folder "
                "after it was) not processed\n$");
            std::smatch stop;
            if (std::regex_search(rest, stop, stopLine)) rest.erase(stop.position(0));
            EXPECT_EQ(line.rfind(start, 0), 0u) << outcome.err;
            EXPECT_TRUE(rest.empty() ||
                        rest == "pixelquarry-cli: --keep-going leaves it out and goes on\n")
                << outcome.err;
            if (call != "malloc" || line.rfind(named, 0) == 0) {
                EXPECT_EQ(line.rfind(named, 0), 0u) << outcome.err;
            }
            // The message and reason after the path (the temporary folders hold no ": ").
            const std::size_t message =
                line.rfind(named, 0) == 0 ? line.find(": ", named.size()) : std::string::npos;
            ++endings[message == std::string::npos ? line.substr(start.size())
                                                   : line.substr(message + 2)];
            // The folder the line names, relative to the archive ("" for the archive itself).
            const fs::path failedFolder = [&] {
                if (message == std::string::npos) return fs::path("-");
                const fs::path relative =
                    fs::relative(line.substr(start.size(), message - start.size()), archive);
                return relative == "." ? fs::path() : relative;
            }();
            ExpectEachFolderOneRunsGallery(after, expected, earlier,
                                           call != "malloc" && message != std::string::npos
                                               ? std::optional<fs::path>(failedFolder)
                                               : std::nullopt);
            for (const auto& [path, bytes] : after) {
                SCOPED_TRACE(path);
                if (IsHidden(path)) {
                    ADD_FAILURE() << "a temporary file is left";
                    continue;
                }
                const auto same = expected.find(path);
                const auto before = earlier.find(path);
                // After a failure in a folder the galleries page names it: a third page, whole.
                const bool pageOfTheFailure =
                    path == "galleries.html" && bytes.starts_with("<!DOCTYPE html>\r\n") &&
                    bytes.ends_with("</html>\r\n") &&
                    bytes.find("<p class='failure'>") != std::string::npos;
                EXPECT_TRUE((same != expected.end() && bytes == same->second) ||
                            (before != earlier.end() && bytes == before->second) ||
                            pageOfTheFailure)
                    << "neither the earlier file nor the new one";
            }
        }
        std::printf("%s: %ld calls failed one at a time:", call.c_str(), n - 1);
        for (const auto& [ending, count] : endings) std::printf(" %d %s;", count, ending.c_str());
        std::printf("\n");
    }
}

}  // namespace
