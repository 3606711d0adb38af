#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CliRun.h"
#include "FileSnapshot.h"
#include "ListingSeam.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "files/Listing.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

const Names kOutputs = {"index.html",      "thumb_info.html", "thumbs.html",
                        "pixelquarry.jpg", "thumb_1.jpg",     "thumb_2.jpg"};

void Photos(const fs::path& folder) {
    fs::create_directories(folder);
    pqtest::WriteFile(folder / "1.jpg", pqtest::GradientJpeg(24, 16));
    pqtest::WriteFile(folder / "2.jpg", pqtest::GradientJpeg(16, 24));
}

// temp/outside holds what links lead to: a file for every output name of both folders below
// and a folder of photos with a subfolder of its own. temp/archive and temp/archive/sub hold
// photos, and under every output name a link to outside: symbolic links in one folder and
// hard links in the other, swapped for the other half of the names. archive/linked is a
// symbolic link to outside's photo folder, among archive's subfolders.
struct LinkFixture {
    LinkFixture()
        : outside_(fs::canonical(temp_.path()) / "outside"),
          archive_(fs::canonical(temp_.path()) / "archive") {
        Photos(outside_ / "photos");
        Photos(outside_ / "photos" / "deep");
        Photos(archive_);
        Photos(archive_ / "sub");
        for (const char* folder : {"archive", "sub"}) {
            const fs::path linkFolder = folder == std::string("archive") ? archive_ : Sub();
            for (std::size_t i = 0; i < kOutputs.size(); ++i) {
                const fs::path target = outside_ / (std::string(folder) + "-" + kOutputs[i]);
                pqtest::WriteFile(target, "precious " + target.filename().string());
                const bool symbolic = (i % 2 == 0) == (linkFolder == archive_);
                if (symbolic) {
                    fs::create_symlink(target, linkFolder / kOutputs[i]);
                } else {
                    fs::create_hard_link(target, linkFolder / kOutputs[i]);
                }
            }
        }
        fs::create_directory_symlink(outside_ / "photos", archive_ / "linked");
    }

    fs::path Sub() const { return archive_ / "sub"; }

    pqtest::TempFolder temp_;
    fs::path outside_;
    fs::path archive_;
};

// The outputs of a folder are regular files of their own, and the banner is whole.
void ExpectOutputsAreOwnFiles(const fs::path& folder) {
    for (const std::string& output : kOutputs) {
        SCOPED_TRACE((folder / output).string());
        struct stat st {};
        ASSERT_EQ(::lstat((folder / output).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
    }
    const std::string banner = pqtest::ReadFile(folder / "pixelquarry.jpg");
    EXPECT_TRUE(banner.starts_with("\xFF\xD8") && banner.ends_with("\xFF\xD9"));
}

TEST(CliLinksTest, RunsOnAFolderFullOfLinksChangeNothingOutside) {
    struct Row {
        const char* what;
        Names options;
        bool subfolderToo;
    };
    for (const Row& row : {Row{"one folder", {}, false}, Row{"--recursive", {"--recursive"}, true},
                           Row{"--tree", {"--tree"}, true}}) {
        SCOPED_TRACE(row.what);
        // A fresh fixture for every mode: a run replaces the links.
        LinkFixture fixture;
        const auto before = pqtest::FileSnapshot(fixture.outside_);
        Names arguments = row.options;
        arguments.push_back(fixture.archive_.string());
        const pqtest::ProcessResult result = pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(pqtest::FileSnapshot(fixture.outside_), before);
        ExpectOutputsAreOwnFiles(fixture.archive_);
        if (row.subfolderToo) ExpectOutputsAreOwnFiles(fixture.Sub());
        EXPECT_TRUE(fs::is_symlink(fixture.archive_ / "linked"));
    }
}

// The races of another process with a run, made exact by the listing seam: right after the
// run has listed a folder, a subfolder it is about to enter is swapped for a symbolic link to
// a folder outside. The run passes the folder over; nothing outside changes.
int RunCliQuietly(const Names& arguments, std::string* errText) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = pqcli::RunCli(arguments, out, err);
    std::rewind(err);
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, err)) > 0;) {
        errText->append(buffer, n);
    }
    std::fclose(out);
    std::fclose(err);
    return status;
}

TEST(CliLinksTest, SubfolderSwappedForALinkAfterTheListingIsPassedOver) {
    struct Row {
        const char* what;
        Names options;
        pq::ListingStep step;  // the listing after which the folder is swapped
        fs::path swapped;
    };
    for (const Row& row :
         {Row{"--recursive", {"--recursive"}, pq::ListingStep::Subfolders, "sub"},
          Row{"--tree", {"--tree"}, pq::ListingStep::FolderTree, "sub"},
          Row{"--tree, deeper", {"--tree"}, pq::ListingStep::FolderTree, "sub/deeper"}}) {
        SCOPED_TRACE(row.what);
        LinkFixture fixture;
        Photos(fixture.Sub() / "deeper");
        Photos(fixture.archive_ / "zlast");
        const auto before = pqtest::FileSnapshot(fixture.outside_);
        const fs::path swapped = fixture.archive_ / row.swapped;
        bool done = false;
        const pqtest::SeamGuard seam([&](pq::ListingStep step, const std::string&) {
            if (step != row.step || done) return;
            done = true;
            fs::rename(swapped, fixture.temp_.path() / "moved-away");
            fs::create_directory_symlink(fixture.outside_ / "photos", swapped);
        });
        Names arguments = row.options;
        arguments.push_back(fixture.archive_.string());
        std::string err;
        EXPECT_EQ(RunCliQuietly(arguments, &err), 0);
        EXPECT_EQ(err, "");
        EXPECT_TRUE(done);
        EXPECT_EQ(pqtest::FileSnapshot(fixture.outside_), before);
        // The folders around the swapped one got their galleries all the same.
        ExpectOutputsAreOwnFiles(fixture.archive_);
        ExpectOutputsAreOwnFiles(fixture.archive_ / "zlast");
        if (row.swapped != "sub") ExpectOutputsAreOwnFiles(fixture.Sub());
    }
}

}  // namespace
