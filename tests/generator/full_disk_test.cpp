#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

#include "OneFolderRun.h"
#include "SmallDisk.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

std::uint64_t FreeBytes(const fs::path& path) {
    struct statvfs st {};
    EXPECT_EQ(::statvfs(path.c_str(), &st), 0);
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_bsize;
}

// Fills the disk up with one file, then gives back `leave` bytes (whole pages) of it.
void FillLeaving(const fs::path& disk, std::uint64_t leave) {
    const fs::path filler = disk / ".filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> chunk(4096, 'x');
    std::uint64_t written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n <= 0) break;
        written += static_cast<std::uint64_t>(n);
    }
    ASSERT_EQ(FreeBytes(disk), 0u);
    const std::uint64_t pages = (written + 4095) / 4096;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(pages * 4096 - leave)), 0);
    ::close(fd);
    ASSERT_EQ(FreeBytes(disk), leave);
}

std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : pqtest::FolderNames(folder)) {
        files[name] = pqtest::ReadFile(folder / name);
    }
    return files;
}

// A full disk ends the run with "Stream write error"; every output is the earlier run's,
// byte for byte, and no temporary file is left.
TEST(FullDiskTest, FullDiskKeepsTheEarlierFiles) {
    pqtest::TempFolder temp;
    pqtest::SmallDisk disk(temp / "disk", 1 << 20);
    if (!disk.error.empty()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error;
    const fs::path folder = temp / "disk" / "photos";
    fs::create_directory(folder);
    for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"}) {
        pqtest::WriteFile(folder / photo, pqtest::GradientJpeg(64, 48));
    }
    pq::GallerySettings settings;
    settings.width = 320;  // thumbnails of more than one page of the disk
    settings.height = 240;
    pq::NoProgress progress;
    pqtest::RunOneFolder(folder.string(), settings, progress);
    const std::map<std::string, std::string> earlier = Contents(folder);
    ASSERT_GT(earlier.at("thumb_a.jpg").size(), 4096u);
    ASSERT_LE(earlier.at("thumb_info.html").size(), 4096u);

    struct Row {
        const char* what;
        std::uint64_t leave;
    };
    // A folder's new files stand beside the old ones until they go in place together (the old
    // copies' pages come free only then): one page free holds the frame page, two hold both
    // first pages, and the first thumbnail does not fit. Nothing of the failed run goes in
    // place, wherever it stopped.
    for (const Row& row : {Row{"no room at all", 0}, Row{"room for the first page only", 4096},
                           Row{"room for the pages only", 8192}}) {
        SCOPED_TRACE(row.what);
        FillLeaving(temp / "disk", row.leave);
        pq::GallerySettings changed = settings;
        changed.layout = pq::FrameLayout::Bottom;
        changed.bgcolor = "FF0000";
        try {
            pqtest::RunOneFolder(folder.string(), changed, progress);
            ADD_FAILURE() << "no failure";
        } catch (const pq::Failure& failure) {
            EXPECT_STREQ(failure.what(), "Stream write error");
        }
        const std::map<std::string, std::string> now = Contents(folder);
        for (const auto& [name, bytes] : earlier) {
            SCOPED_TRACE(name);
            ASSERT_EQ(now.count(name), 1u);
            EXPECT_EQ(now.at(name), bytes);
        }
        EXPECT_EQ(now.size(), earlier.size());  // no temporary file
        fs::remove(temp / "disk" / ".filler");
    }
}

}  // namespace
