#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pixelquarry/Failure.h>

#include "Appearances.h"
#include "ChildProcess.h"
#include "FileSnapshot.h"
#include "OrdinaryUser.h"
#include "TempFolder.h"
#include "files/FileIo.h"
#include "files/OutputFile.h"
#include "files/PendingFiles.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

struct stat Lstat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Writes "new" as "out" and returns the failure text, or "" when it succeeded.
std::string WriteOut(const fs::path& folder, const std::string& bytes = "new",
                     pq::IfSame ifSame = pq::IfSame::Rewrite) {
    pq::UniqueFd dir = pq::EnterFolder(folder.string());
    try {
        pq::WriteOutputFile(dir.get(), "out", bytes.data(), bytes.size(), ifSame);
        return "";
    } catch (const pq::Failure& failure) {
        return failure.what();
    }
}

// Whatever stands under an output's name that may be replaced is replaced by a new regular
// file with the new bytes; what a link led to is not touched.
TEST(OutputFileTest, ReplacesFilesAndLinksWithoutWritingThroughThem) {
    struct Row {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& elsewhere)> setUp;
    };
    const std::vector<Row> rows = {
        {"free name", [](const fs::path&, const fs::path&) {}},
        {"regular file",
         [](const fs::path& f, const fs::path&) { pqtest::WriteFile(f / "out", "old"); }},
        {"symbolic link to a file elsewhere",
         [](const fs::path& f, const fs::path& e) {
             fs::create_symlink(e / "precious", f / "out");
         }},
        {"hard link of a file elsewhere",
         [](const fs::path& f, const fs::path& e) {
             fs::create_hard_link(e / "precious", f / "out");
         }},
        {"symbolic link to a folder elsewhere",
         [](const fs::path& f, const fs::path& e) { fs::create_directory_symlink(e, f / "out"); }},
        {"dangling symbolic link",
         [](const fs::path& f, const fs::path& e) {
             fs::create_symlink(e / "missing", f / "out");
         }},
        {"symbolic link to a read-only file",
         [](const fs::path& f, const fs::path& e) {
             ::chmod((e / "precious").c_str(), 0444);
             fs::create_symlink(e / "precious", f / "out");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        pqtest::TempFolder elsewhere;
        pqtest::WriteFile(elsewhere / "precious", "precious");
        row.setUp(folder.path(), elsewhere.path());

        EXPECT_EQ(WriteOut(folder.path()), "");
        EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"out"});
        const struct stat st = Lstat(folder / "out");
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(pqtest::ReadFile(folder / "out"), "new");
        EXPECT_EQ(pqtest::FolderNames(elsewhere.path()), Names{"precious"});
        EXPECT_EQ(pqtest::ReadFile(elsewhere / "precious"), "precious");
    }
}

// With IfSame::Keep only a regular file of its own that holds exactly the new bytes is left as
// it is; anything else is replaced as always, and nothing is written through a link.
TEST(OutputFileTest, KeepLeavesOnlyAFileOfItsOwnWithTheSameBytes) {
    struct Row {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& elsewhere)> setUp;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"same bytes",
         [](const fs::path& f, const fs::path&) { pqtest::WriteFile(f / "out", "new"); }, true},
        {"other bytes of the same length",
         [](const fs::path& f, const fs::path&) { pqtest::WriteFile(f / "out", "old"); }, false},
        {"the same bytes and more",
         [](const fs::path& f, const fs::path&) { pqtest::WriteFile(f / "out", "newer"); }, false},
        {"a cut copy",
         [](const fs::path& f, const fs::path&) { pqtest::WriteFile(f / "out", "ne"); }, false},
        {"free name", [](const fs::path&, const fs::path&) {}, false},
        {"symbolic link to the same bytes elsewhere",
         [](const fs::path& f, const fs::path& e) {
             pqtest::WriteFile(e / "precious", "new");
             fs::create_symlink(e / "precious", f / "out");
         },
         false},
        {"hard link of the same bytes elsewhere",
         [](const fs::path& f, const fs::path& e) {
             pqtest::WriteFile(e / "precious", "new");
             fs::create_hard_link(e / "precious", f / "out");
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pqtest::TempFolder folder;
        pqtest::TempFolder elsewhere;
        row.setUp(folder.path(), elsewhere.path());
        struct stat before {};
        const bool existed = ::lstat((folder / "out").c_str(), &before) == 0;

        EXPECT_EQ(WriteOut(folder.path(), "new", pq::IfSame::Keep), "");
        EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"out"});
        EXPECT_EQ(pqtest::ReadFile(folder / "out"), "new");
        const struct stat after = Lstat(folder / "out");
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(existed && after.st_ino == before.st_ino, row.kept);
        for (const std::string& name : pqtest::FolderNames(elsewhere.path())) {
            EXPECT_EQ(pqtest::ReadFile(elsewhere / name), "new");
        }
    }
}

TEST(OutputFileTest, ReplacedFileKeepsItsPermissionBitsAndNewOnesFollowTheUmask) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "out", "old");
    ::chmod((folder / "out").c_str(), 0640);
    EXPECT_EQ(WriteOut(folder.path()), "");
    EXPECT_EQ(Lstat(folder / "out").st_mode & 07777, 0640u);

    fs::remove(folder / "out");
    const mode_t umask = ::umask(022);
    EXPECT_EQ(WriteOut(folder.path()), "");
    ::umask(umask);
    EXPECT_EQ(Lstat(folder / "out").st_mode & 07777, 0644u);
}

// What may not be replaced fails before anything is written, and stays as it was.
TEST(OutputFileTest, RefusesWhatIsNoFileOrReadOnly) {
    struct Row {
        const char* what;
        std::function<void(const fs::path& folder)> setUp;
    };
    const std::vector<Row> rows = {
        {"read-only file",
         [](const fs::path& f) {
             pqtest::WriteFile(f / "out", "old");
             ::chmod((f / "out").c_str(), 0444);
         }},
        {"file without any permission",
         [](const fs::path& f) {
             pqtest::WriteFile(f / "out", "old");
             ::chmod((f / "out").c_str(), 0);
         }},
        {"folder", [](const fs::path& f) { fs::create_directory(f / "out"); }},
        {"named pipe",
         [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "out").c_str(), 0666), 0); }},
        {"socket",
         [](const fs::path& f) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (f / "out").string();
             ASSERT_LT(path.size(), sizeof address.sun_path);
             path.copy(address.sun_path, path.size());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         }},
    };
    for (const Row& row : rows) {
        for (const pq::IfSame ifSame : {pq::IfSame::Rewrite, pq::IfSame::Keep}) {
            SCOPED_TRACE(row.what + std::string(ifSame == pq::IfSame::Keep ? ", keep same" : ""));
            pqtest::TempFolder folder;
            row.setUp(folder.path());
            const struct stat before = Lstat(folder / "out");
            // "old" is what the files hold: the same bytes must not let a write pass either.
            EXPECT_EQ(WriteOut(folder.path(), "old", ifSame), "Cannot create file out");
            EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"out"});
            const struct stat after = Lstat(folder / "out");
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
}

TEST(OutputFileTest, FileOfAnotherUserIsReadOnlyForAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "out", "old");
    ::chmod((folder / "out").c_str(), 0644);
    ::chmod(folder.path().c_str(), 0777);  // the folder itself would allow the rename
    const std::string message = pqtest::RunAsOrdinaryUser([&] { return WriteOut(folder.path()); });
    EXPECT_EQ(message, "Cannot create file out");
    EXPECT_EQ(pqtest::ReadFile(folder / "out"), "old");
    EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"out"});
}

TEST(OutputFileTest, TemporaryFileIsHiddenAndGoesWithAnUncommittedOutput) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "out", "old");
    pq::UniqueFd dir = pq::EnterFolder(folder.str());
    std::string temporary;
    {
        pq::OutputFile output(dir.get(), "out");
        temporary = output.TemporaryName();
        ASSERT_FALSE(temporary.empty());
        EXPECT_EQ(temporary[0], '.');
        output.Write("half", 4);
        EXPECT_EQ(pqtest::FolderNames(folder.path()), (Names{temporary, "out"}));
        EXPECT_EQ(pqtest::ReadFile(folder / "out"), "old");
    }
    EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"out"});
    EXPECT_EQ(pqtest::ReadFile(folder / "out"), "old");

    // Two outputs at once never share a temporary name.
    pq::OutputFile first(dir.get(), "a");
    pq::OutputFile second(dir.get(), "b");
    EXPECT_NE(first.TemporaryName(), second.TemporaryName());
    first.Commit();
    EXPECT_TRUE(first.TemporaryName().empty());
    EXPECT_EQ(pqtest::FolderNames(folder.path()), (Names{second.TemporaryName(), "a", "out"}));
}

// A batch's outputs stay in their hidden files until the batch goes in place, however many
// there are; a batch dropped before that leaves the folder as it was.
TEST(OutputFileTest, BatchPutsItsOutputsInPlaceTogetherOrNotAtAll) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "b", "old b");
    pq::UniqueFd dir = pq::EnterFolder(folder.str());
    {
        pq::OutputBatch dropped(dir.get());
        pq::WriteOutputFile(dir.get(), "a", "new a", 5, pq::IfSame::Rewrite, &dropped);
        pq::WriteOutputFile(dir.get(), "b", "new b", 5, pq::IfSame::Rewrite, &dropped);
        EXPECT_EQ(pqtest::VisibleNames(folder.path()), Names{"b"});
        EXPECT_EQ(pqtest::FolderNames(folder.path()).size(), 3u);  // two hidden files
    }
    EXPECT_EQ(pqtest::FolderNames(folder.path()), Names{"b"});
    EXPECT_EQ(pqtest::ReadFile(folder / "b"), "old b");

    pqtest::Appearances appearances(folder.path());
    pq::OutputBatch batch(dir.get());
    const std::vector<std::string> order = {"z", "b", "a"};
    for (const std::string& name : order) {
        pq::WriteOutputFile(dir.get(), name, name.data(), name.size(), pq::IfSame::Rewrite, &batch);
    }
    EXPECT_EQ(pqtest::ReadFile(folder / "b"), "old b");
    EXPECT_FALSE(batch.RenamedAny());
    batch.FinishFolder();
    EXPECT_TRUE(batch.RenamedAny());
    EXPECT_EQ(appearances.Names(), order);
    EXPECT_EQ(pqtest::FolderNames(folder.path()), (Names{"a", "b", "z"}));
    for (const std::string& name : order) EXPECT_EQ(pqtest::ReadFile(folder / name), name);

    // More files than the first chunk of the registry of pending files holds: all wait, none
    // is visible before the batch goes, and a dropped batch removes every one.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "put in place" : "dropped");
        pq::OutputBatch large(dir.get());
        for (int i = 0; i < 3000; ++i) {
            const std::string name = "many" + std::to_string(i);
            pq::WriteOutputFile(dir.get(), name, "x", 1, pq::IfSame::Rewrite, &large);
        }
        EXPECT_EQ(pqtest::VisibleNames(folder.path()).size(), 3u);
        EXPECT_EQ(pqtest::FolderNames(folder.path()).size(), 3003u);
        if (keep) large.PutInPlace();
    }
    EXPECT_EQ(pqtest::FolderNames(folder.path()).size(), 3003u);
    EXPECT_EQ(pqtest::VisibleNames(folder.path()).size(), 3003u);
}

// The order of the renames: outputs in another folder (named by another handle), then pictures,
// then pages other than index.html, then index.html, each in the order added; a duplicate of
// the batch's own handle counts as the batch's folder.
TEST(OutputFileTest, BatchRenamesPicturesBeforePagesAndIndexLast) {
    pqtest::TempFolder folder;
    fs::create_directory(folder / ".inner");
    pq::UniqueFd dir = pq::EnterFolder(folder.str());
    auto inner =
        std::make_shared<const pq::UniqueFd>(pq::EnterFolder((folder / ".inner").string()));
    auto same = std::make_shared<const pq::UniqueFd>(::dup(dir.get()));
    pqtest::Appearances appearances(folder.path());
    pqtest::Appearances innerAppearances(folder / ".inner");
    pq::OutputBatch batch(dir.get());
    auto add = [&](const std::string& name, const std::shared_ptr<const pq::UniqueFd>& handle) {
        const int fd = handle ? handle->get() : dir.get();
        batch.Add(pq::StartOutputFile(fd, name, name.data(), name.size()), handle);
    };
    add("index.html", nullptr);
    add("thumb_info.html", nullptr);
    add("thumb_a.jpg", same);
    add("album.html", nullptr);
    add("inner_a.jpg", inner);
    add("thumb_b.jpg", nullptr);
    add("thumbs.html", nullptr);
    add("pixelquarry.jpg", nullptr);
    add("inner_b.jpg", inner);
    batch.FinishFolder();
    EXPECT_EQ(innerAppearances.Names(), (Names{"inner_a.jpg", "inner_b.jpg"}));
    EXPECT_EQ(appearances.Names(),
              (Names{"thumb_a.jpg", "thumb_b.jpg", "pixelquarry.jpg", "thumb_info.html",
                     "album.html", "thumbs.html", "index.html"}));
    EXPECT_TRUE(batch.RenamedAny());

    // The other folder's files go first: when the last of them cannot be renamed (a folder
    // of its name came meanwhile), nothing of the batch's own folder has moved yet.
    pq::OutputBatch failing(dir.get());
    failing.Add(pq::StartOutputFile(dir.get(), "index.html", "new", 3));
    failing.Add(pq::StartOutputFile(dir.get(), "thumb_c.jpg", "new", 3));
    failing.Add(pq::StartOutputFile(inner->get(), "inner_c.jpg", "new", 3), inner);
    fs::create_directories(folder / ".inner" / "inner_c.jpg" / "full");
    try {
        failing.FinishFolder();
        ADD_FAILURE() << "renamed over a folder";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Cannot create file inner_c.jpg");
    }
    EXPECT_EQ(pqtest::ReadFile(folder / "index.html"), "index.html");
    EXPECT_FALSE(fs::exists(folder / "thumb_c.jpg"));
    EXPECT_EQ(pqtest::FolderNames(folder.path()).size(),
              pqtest::VisibleNames(folder.path()).size() + 1)
        << "only the inner folder is hidden: no temporary file stays";

    // A rename that fails last (a folder came under the name of index.html) takes back the
    // ones before it: the earlier files are back under their names, byte for byte, a new name
    // is gone again, and nothing hidden stays.
    pqtest::TreeContent before = pqtest::ContentOf(folder.path());
    before.erase("index.html");
    pq::OutputBatch takenBack(dir.get());
    takenBack.Add(pq::StartOutputFile(dir.get(), "index.html", "newer", 5));
    takenBack.Add(pq::StartOutputFile(dir.get(), "thumb_a.jpg", "newer", 5));
    takenBack.Add(pq::StartOutputFile(dir.get(), "thumb_d.jpg", "newer", 5));
    takenBack.Add(pq::StartOutputFile(inner->get(), "inner_a.jpg", "newer", 5), inner);
    fs::remove(folder / "index.html");
    fs::create_directories(folder / "index.html" / "full");
    try {
        takenBack.FinishFolder();
        ADD_FAILURE() << "renamed over a folder";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Cannot create file index.html");
    }
    EXPECT_TRUE(pqtest::ContentOf(folder.path()) == before);
    EXPECT_EQ(pqtest::ReadFile(folder / "thumb_a.jpg"), "thumb_a.jpg");
    EXPECT_TRUE(fs::is_directory(folder / "index.html" / "full"));
}

// What a signal handler calls, in a child process since it marks the process as ending:
// every temporary file in flight goes, committed outputs stay, and an output begun afterwards
// (by a thread that has not seen the signal) leaves nothing behind either.
TEST(OutputFileTest, PendingOutputsAreRemovedWhenTheProcessEnds) {
    pqtest::TempFolder one;
    pqtest::TempFolder two;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pq::UniqueFd dirOne = pq::EnterFolder(one.str());
        pq::UniqueFd dirTwo = pq::EnterFolder(two.str());
        pq::WriteOutputFile(dirOne.get(), "done", "x", 1);
        pq::OutputFile first(dirOne.get(), "a");
        pq::OutputFile second(dirTwo.get(), "b");
        first.Write("abc", 3);
        if (pqtest::FolderNames(one.path()).size() != 2) ::_exit(3);
        pq::RemovePendingOutputs();
        // The late output never returns: its thread waits for the end. The child ends once
        // that thread is seen asleep in its wait, so the late output has surely been tried.
        std::atomic<pid_t> lateThread{0};
        std::thread late([&] {
            lateThread = ::gettid();
            pq::OutputFile third(dirTwo.get(), "c");
            ::_exit(4);  // came back: it should have waited
        });
        late.detach();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pqtest::ThreadIsAsleep(lateThread.load())) {
            if (std::chrono::steady_clock::now() > giveUp) ::_exit(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(pqtest::FolderNames(one.path()), Names{"done"});
    EXPECT_TRUE(pqtest::FolderNames(two.path()).empty());
}

}  // namespace
