#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>

#include "RecordingProgress.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"
#include "files/FileIo.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

std::string Bytes(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A progressive photograph many times as costly to decode as the others of the folder, which
// a run with several jobs starts first wherever it is listed.
const std::string& Costly() {
    static const std::string bytes = [] {
        pqtest::TestJpegOptions progressive;
        progressive.progressive = true;
        return Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(1400, 1000, 3), 1400, 1000, 3,
                                            progressive));
    }();
    return bytes;
}

// The same, failing only once it is decoded in full: a second frame header before its end.
const std::string& CostlyFailingLate() {
    static const std::string bytes = [] {
        std::string failing = Costly();
        const std::size_t sof = failing.find("\xFF\xC2");
        const std::size_t length = (static_cast<unsigned char>(failing[sof + 2]) << 8) |
                                   static_cast<unsigned char>(failing[sof + 3]);
        failing.insert(failing.size() - 2, failing.substr(sof, length + 2));
        return failing;
    }();
    return bytes;
}

constexpr int kPhotos = 7;

struct OrderCase {
    const char* name;
    int costlyAt;      // the costly photograph's place in the listing
    bool costlyFails;  // it fails once decoded in full
    int brokenAt;      // a file that fails at once, or -1
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Everything a person can see of a run: the failure it reports, the progress calls, the
// visible files at every step of the gauge (so the order in which they appeared), and the
// bytes of every file at the end.
struct Observed {
    std::string failure;
    Names calls;
    std::vector<Names> seenAtStep;
    std::map<std::string, std::string> files;
};

Observed RunCase(const fs::path& folder, const OrderCase& c, int jobs) {
    fs::create_directories(folder);
    for (int i = 0; i < kPhotos; ++i) {
        std::string bytes =
            Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(160, 120, 3, i), 160, 120, 3));
        if (i == c.costlyAt) bytes = c.costlyFails ? CostlyFailingLate() : Costly();
        if (i == c.brokenAt) bytes = "not a photograph";
        pqtest::WriteFile(folder / ("p" + std::to_string(i) + ".jpg"), bytes);
    }
    Observed seen;
    pqtest::RecordingProgress progress;
    progress.onAdd = [&] { seen.seenAtStep.push_back(pqtest::VisibleNames(folder)); };
    pq::RunOptions options;
    options.jobs = jobs;
    pq::GalleryRun run(options);
    try {
        run.ProcessRequest(pq::FolderSet::OneFolder(folder.string()), {}, progress);
    } catch (const pq::Failure& failure) {
        seen.failure = failure.what();
    }
    seen.calls = progress.calls;
    for (const std::string& name : pqtest::FolderNames(folder)) {
        seen.files[name] = pqtest::ReadFile(folder / name);
    }
    return seen;
}

class WorkOrderTest : public testing::TestWithParam<OrderCase> {};

// Wherever the costly photograph is listed, and whichever file fails, a run with 2 or 4 jobs
// shows exactly what a run of one job shows.
TEST_P(WorkOrderTest, SeveralJobsShowWhatOneJobShows) {
    const OrderCase& c = GetParam();
    pqtest::TempFolder temp;
    const Observed one = RunCase(temp / "jobs1", c, 1);
    // The case is what it claims: the first failure in listing order is the one reported.
    const int firstFailing = c.brokenAt >= 0 && (!c.costlyFails || c.brokenAt < c.costlyAt)
                                 ? c.brokenAt
                                 : (c.costlyFails ? c.costlyAt : -1);
    if (firstFailing < 0) {
        EXPECT_EQ(one.failure, "");
        EXPECT_EQ(one.seenAtStep.size(), kPhotos + 1u);
    } else {
        const std::string bytes =
            firstFailing == c.brokenAt ? "not a photograph" : CostlyFailingLate();
        EXPECT_EQ(one.failure, pqtest::ThumbnailFailureFor(bytes));
        EXPECT_NE(one.failure, "");
    }
    for (int jobs : {2, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const Observed many = RunCase(temp / ("jobs" + std::to_string(jobs)), c, jobs);
        EXPECT_EQ(many.failure, one.failure);
        Names calls = many.calls;
        for (std::string& call : calls) {
            const std::size_t at = call.find("jobs" + std::to_string(jobs));
            if (at != std::string::npos) call.replace(at, 5, "jobs1");
        }
        EXPECT_EQ(calls, one.calls);
        EXPECT_EQ(many.seenAtStep, one.seenAtStep);
        EXPECT_EQ(many.files, one.files);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CostlyPhotographAnywhere, WorkOrderTest,
    testing::Values(OrderCase{"CostlyFirst", 0, false, -1},
                    OrderCase{"CostlyInTheMiddle", 3, false, -1},
                    OrderCase{"CostlyLast", kPhotos - 1, false, -1},
                    OrderCase{"CostlyFirstFailsBeforeABrokenOne", 0, true, 4},
                    OrderCase{"CostlyInTheMiddleFailsBeforeABrokenOne", 3, true, kPhotos - 1},
                    OrderCase{"BrokenOneBeforeTheCostlyOneThatFails", kPhotos - 1, true, 2},
                    OrderCase{"BrokenOneAfterTheCostlyOne", 3, false, 5}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The photographs of the folder that the process has open at this moment.
int OpenPhotographs(const fs::path& folder) {
    int open = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.parent_path() == folder && target.extension() == ".jpg" &&
            target.filename().string().rfind("p", 0) == 0) {
            ++open;
        }
    }
    return open;
}

int HiddenFiles(const fs::path& folder) {
    return static_cast<int>(pqtest::FolderNames(folder).size() -
                            pqtest::VisibleNames(folder).size());
}

// 300 photographs, the first one listed far cheaper than the others, so that it starts last
// among those planned. A photograph waiting for a worker holds no open file, so no more than `jobs`
// are open at once; the finished thumbnails that wait for the first one's turn wait in their
// hidden files, at most 256 of them, besides at most 128 put in their turn that wait for the
// flush they share with the folder's other files.
TEST(WorkOrderBoundTest, WaitingPhotographsHoldNoFileAndWaitingThumbnailsAreBounded) {
    pqtest::TempFolder temp;
    const fs::path folder = fs::canonical(temp.path());
    constexpr int kMany = 300;
    for (int i = 0; i < kMany; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.jpg", i);
        pqtest::WriteFile(folder / name,
                          i == 0 ? pqtest::GradientJpeg(8, 8) : pqtest::GradientJpeg(120 + i, 90));
    }
    int mostOpen = 0;
    int mostHidden = 0;
    auto look = [&] {
        mostOpen = std::max(mostOpen, OpenPhotographs(folder));
        mostHidden = std::max(mostHidden, HiddenFiles(folder));
    };
    pqtest::RecordingProgress progress;
    progress.onAdd = look;
    pq::RunOptions options;
    options.jobs = 2;
    options.whileWaiting = look;
    pq::GalleryRun run(options);
    run.ProcessRequest(pq::FolderSet::OneFolder(folder.string()), {}, progress);
    EXPECT_LE(mostOpen, 2);
    EXPECT_LE(mostHidden, 256 + 128);
    // The bound was reached, not just kept by chance: the first photograph is the last one
    // started of those planned, and nearly all others had finished by its turn.
    EXPECT_GE(mostHidden, 200);
    EXPECT_EQ(HiddenFiles(folder), 0);
    EXPECT_EQ(pqtest::VisibleNames(folder).size(), 2u * kMany + 4);
}

}  // namespace
