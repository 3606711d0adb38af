#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <pixelquarry/ClosingPeriod.h>
#include <pixelquarry/FolderList.h>
#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>

#include "Appearances.h"
#include "ListingSeam.h"
#include "RecordingProgress.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"

namespace fs = std::filesystem;
using pqtest::FolderNames;
using pqtest::ReadFile;
using pqtest::VisibleNames;
using pqtest::WriteFile;
using Names = std::vector<std::string>;

namespace {

// Photographs are held as strings so that they can be searched, spliced and compared like the text
// outputs.
std::string Bytes(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A photograph that decodes in full and only then fails: a second frame header where its end
// marker should be. Large enough that it fails well after a broken photo listed behind it.
std::string FailsLate(int width = 1600, int height = 1200) {
    std::string bytes = Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(width, height, 3),
                                                     width, height, 3, pqtest::TestJpegOptions{}));
    // The search is for the baseline frame marker, so the photograph has to be encoded with the
    // default options; a progressive one carries another marker.
    const std::size_t sof = bytes.find("\xFF\xC0");
    // The two length bytes are big-endian and count themselves but not the marker, hence the two
    // extra bytes copied below. With three components the length is 8 + 3 * 3 = 17, so 19 bytes
    // are inserted before the two-byte end marker. The casts keep a byte above 127 from turning
    // negative.
    const std::size_t length = (static_cast<unsigned char>(bytes[sof + 2]) << 8) |
                               static_cast<unsigned char>(bytes[sof + 3]);
    bytes.insert(bytes.size() - 2, bytes.substr(sof, length + 2));
    return bytes;
}

// Photographs of every kind a run meets, listed in this order (names sort as given).
std::map<std::string, std::string> MixedFolder() {
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    pqtest::TestJpegOptions separate;
    separate.separateScans = true;
    const std::vector<unsigned char> grey(64 * 48, 0);
    // The map keeps the names in byte order, which is also the order expected of the listing. The
    // upper-case extension is there to be accepted like the others. The last entry has a
    // thumbnail's name: it takes a step of the gauge but gets no thumbnail, so its content need
    // not be a photograph.
    std::map<std::string, std::string> files = {
        {"a-large.jpg",
         Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(900, 600, 3), 900, 600, 3))},
        {"b-progressive.jpg", Bytes(pqtest::GradientJpeg(300, 200, progressive))},
        {"c-baseline.JPG", Bytes(pqtest::GradientJpeg(120, 80))},
        {"d-grey.jpg",
         Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(64, 48, 1), 64, 48, 1))},
        {"e-cmyk.jpg",
         Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(40, 30, 4), 40, 30, 4))},
        {"f-separate-scans.jpg", Bytes(pqtest::GradientJpeg(50, 70, separate))},
        {"g-one-row.jpg", Bytes(pqtest::GradientJpeg(300, 1))},
        {"h-progressive-large.jpg",
         Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(600, 400, 3), 600, 400, 3,
                                      progressive))},
        {"i-small.jpg", Bytes(pqtest::GradientJpeg(8, 8))},
        {"thumb_old.jpg", "never read"},
    };
    return files;
}

void WriteAll(const fs::path& folder, const std::map<std::string, std::string>& files) {
    // An existing folder is accepted, so this serves a new path as well as a temporary folder
    // already made.
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) WriteFile(folder / name, bytes);
}

std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : FolderNames(folder)) {
        // Subfolders are left out, since only files have bytes to compare.
        if (fs::is_regular_file(folder / name)) contents[name] = ReadFile(folder / name);
    }
    return contents;
}

// The recursive request of the folder list at `parent`, from its subfolder `first` on.
pq::FolderSet SubfoldersFrom(const fs::path& parent, const std::string& first) {
    pq::FolderList list(parent.string());
    for (int k = 0; k < list.Count(); ++k) {
        // The name has to be among the entries; if none matches, the list keeps the selection it
        // was constructed with.
        if (list.Entries()[static_cast<std::size_t>(k)].text == first) list.Select(k);
    }
    return pq::FolderSet::FromFolderList(list, true);
}

// Runs one folder with the given jobs; returns the failure text, or "" when it succeeded.
std::string RunFolder(const fs::path& folder, int jobs, pq::ProgressDisplay& progress,
                      const pq::PhotoFailureHandler& onPhotoFailure = {},
                      const pq::GallerySettings& settings = {}) {
    pq::RunOptions options;
    options.jobs = jobs;
    options.onPhotoFailure = onPhotoFailure;
    pq::GalleryRun run(options);
    // Only pq::Failure becomes a text. Any other exception leaves this function and fails the
    // calling test.
    try {
        run.ProcessRequest(pq::FolderSet::OneFolder(folder.string()), settings, progress);
        return "";
    } catch (const pq::Failure& failure) {
        return failure.what();
    }
}

TEST(GalleryRunTest, EveryFileHasTheSameBytesWithOneAndFourJobs) {
    pqtest::TempFolder temp;
    for (const pq::GallerySettings& settings :
         {pq::GallerySettings{}, pq::GallerySettings{.width = 37, .height = 120}}) {
        SCOPED_TRACE(settings.width);
        std::map<std::string, std::string> made[2];
        for (int jobs : {1, 4}) {
            // Each combination of jobs and width has its own folder, so no run finds the outputs
            // of an earlier one.
            const fs::path folder =
                temp / ("jobs" + std::to_string(jobs) + "-" + std::to_string(settings.width));
            WriteAll(folder, MixedFolder());
            pq::NoProgress progress;
            ASSERT_EQ(RunFolder(folder, jobs, progress, {}, settings), "");
            made[jobs == 1 ? 0 : 1] = Contents(folder);
        }
        // With equal sizes, looking up the first run's names in the second is enough to prove that
        // both have the same names.
        ASSERT_EQ(made[0].size(), made[1].size());
        // Ten files are written, so 10 + 9 + 4 = 23 are expected.
        EXPECT_EQ(made[0].size(), MixedFolder().size() + 9 + 4);  // 9 thumbnails, 4 outputs
        for (const auto& [name, bytes] : made[0]) {
            EXPECT_TRUE(made[1].count(name) && made[1].at(name) == bytes) << name;
        }
    }
}

// Whatever order the workers finish in, the files appear in listing order, and the probe that
// looks at the folder at every step of the gauge never sees the thumbnail of entry k or a later
// one before entry k's step.
TEST(GalleryRunTest, FilesAndStepsComeInListingOrderWithFourJobs) {
    pqtest::TempFolder folder;
    const std::map<std::string, std::string> files = MixedFolder();
    WriteAll(folder.path(), files);
    Names photos;
    for (const auto& [name, bytes] : files) photos.push_back(name);

    pqtest::RecordingProgress progress;
    std::vector<Names> seenAtStep;
    progress.onAdd = [&] { seenAtStep.push_back(VisibleNames(folder.path())); };
    pqtest::Appearances appearances(folder.path());
    ASSERT_EQ(RunFolder(folder.path(), 4, progress), "");

    Names expectedCalls = {"show Processing " + folder.str(), "max 9"};
    for (std::size_t i = 0; i < photos.size(); ++i) expectedCalls.push_back("add 1");
    expectedCalls.insert(expectedCalls.end(), {"add -9", "hide"});
    EXPECT_EQ(progress.calls, expectedCalls);

    Names order = {"index.html", "thumb_info.html"};
    // Nothing is in place before the folder's end, whichever step a look is taken at.
    std::vector<int> mostAtStep;
    for (const std::string& photo : photos) {
        mostAtStep.push_back(0);
        if (photo != "thumb_old.jpg") order.push_back("thumb_" + photo);
    }
    order.push_back("thumbs.html");
    mostAtStep.push_back(0);  // the set-back
    order.push_back("pixelquarry.jpg");
    order = pqtest::InRenameOrder(order);
    EXPECT_EQ(appearances.Names(), order);

    ASSERT_EQ(seenAtStep.size(), mostAtStep.size());
    pqtest::ExpectSeenInTurn(seenAtStep, order, mostAtStep);
    Names expected = photos;
    expected.insert(expected.end(), order.begin(), order.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(folder.path()), expected);
}

TEST(GalleryRunTest, FirstFailureInListingOrderWinsAndNothingLaterIsLeft) {
    pqtest::TempFolder folder;
    const std::string late = FailsLate();
    const std::string lateMessage = pqtest::ThumbnailFailureFor(late);
    const std::string earlyMessage = pqtest::ThumbnailFailureFor("not a photograph");
    ASSERT_NE(lateMessage, "");
    ASSERT_NE(lateMessage, earlyMessage);
    WriteFile(folder / "1.jpg", pqtest::GradientJpeg(30, 20));
    WriteFile(folder / "2.jpg", late);                // fails when fully decoded
    WriteFile(folder / "3.jpg", "not a photograph");  // fails at once, earlier in time
    for (const char* name : {"4.jpg", "5.jpg", "6.jpg", "7.jpg"}) {
        WriteFile(folder / name, pqtest::GradientJpeg(20, 30));
    }

    pqtest::RecordingProgress progress;
    EXPECT_EQ(RunFolder(folder.path(), 4, progress), lateMessage);
    // Nothing of the failed folder is in place, not even what came before the failure.
    EXPECT_EQ(FolderNames(folder.path()),
              (Names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"}));
    EXPECT_EQ(progress.calls, (Names{"show Processing " + folder.str(), "max 6", "add 1", "add 1",
                                     "add -6", "hide"}));
}

TEST(GalleryRunTest, KeepGoingReportsFailuresInListingOrder) {
    pqtest::TempFolder folder;
    const std::string late = FailsLate();
    const std::string smallLate = FailsLate(800, 600);
    WriteFile(folder / "1.jpg", late);
    WriteFile(folder / "2.jpg", "not a photograph");
    WriteFile(folder / "3.jpg", pqtest::GradientJpeg(30, 20));
    WriteFile(folder / "4.jpg", smallLate);
    WriteFile(folder / "5.jpg", "");
    WriteFile(folder / "6.jpg", pqtest::GradientJpeg(20, 30));

    Names reported;
    pqtest::RecordingProgress progress;
    // Returning true tells the run to leave this photograph out and carry on. The order of the
    // entries in reported is the order of the calls.
    auto keepGoing = [&](const std::string& name, const pq::Failure& failure) {
        reported.push_back(name + ": " + failure.what());
        return true;
    };
    ASSERT_EQ(RunFolder(folder.path(), 4, progress, keepGoing), "");
    EXPECT_EQ(reported, (Names{"1.jpg: " + pqtest::ThumbnailFailureFor(late),
                               "2.jpg: " + pqtest::ThumbnailFailureFor("not a photograph"),
                               "4.jpg: " + pqtest::ThumbnailFailureFor(smallLate),
                               "5.jpg: " + pqtest::ThumbnailFailureFor("")}));
    // A photograph that failed must not be mentioned on the page either, where it would point to a
    // thumbnail that does not exist.
    const std::string thumbs = ReadFile(folder / "thumbs.html");
    for (const char* name : {"1.jpg", "2.jpg", "4.jpg", "5.jpg"}) {
        EXPECT_EQ(thumbs.find(std::string("thumb_") + name), std::string::npos) << name;
    }
    EXPECT_LT(thumbs.find("thumb_3.jpg"), thumbs.find("thumb_6.jpg"));
    EXPECT_EQ(
        FolderNames(folder.path()),
        (Names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "index.html",
               "pixelquarry.jpg", "thumb_3.jpg", "thumb_6.jpg", "thumb_info.html", "thumbs.html"}));
}

// Photographs that libjpeg reads with a damaging warning keep their thumbnails and are told
// at their turn, on the run's own thread, in listing order among the failures, whatever the
// order in which the workers finish them; the folder's outcome counts them.
TEST(GalleryRunTest, DamagedPhotosAreToldAtTheirTurnAndCounted) {
    pqtest::TempFolder folder;
    const std::string whole = Bytes(pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(900, 600, 3),
                                                           900, 600, 3, pqtest::TestJpegOptions{}));
    WriteFile(folder / "1.jpg", FailsLate());  // slow: the later photos are done before it
    WriteFile(folder / "2.jpg", whole.substr(0, whole.size() / 3));
    WriteFile(folder / "3.jpg", "not a photograph");
    WriteFile(folder / "4.jpeg", whole.substr(0, whole.size() / 2));
    WriteFile(folder / "5.jpg", pqtest::GradientJpeg(20, 30));

    const std::string endsEarly =
        ": ends early: Premature end of JPEG file; its thumbnail shows the part that is there";
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        Names said;
        std::vector<pq::FolderOutcome> outcomes;
        pq::RunOptions options;
        options.jobs = jobs;
        const std::thread::id runThread = std::this_thread::get_id();
        options.onPhotoFailure = [&](const std::string& name, const pq::Failure&) {
            said.push_back(name + ": failed");
            return true;
        };
        options.onPhotoDamage = [&](const std::string& path, const std::string& damage) {
            EXPECT_EQ(std::this_thread::get_id(), runThread);
            // The run names the photograph by its path, as it names a failure's place.
            const std::string name = path.substr(path.rfind('/') + 1);
            EXPECT_EQ(path, folder.str() + "/" + name);
            said.push_back(name + ": " + damage);
        };
        options.onFolderOutcome = [&](const std::string&, const pq::FolderOutcome& outcome) {
            outcomes.push_back(outcome);
        };
        pqtest::RecordingProgress progress;
        pq::GalleryRun(options).ProcessRequest(pq::FolderSet::OneFolder(folder.str()), {},
                                               progress);
        EXPECT_EQ(said, (Names{"1.jpg: failed", "2.jpg" + endsEarly, "3.jpg: failed",
                               "4.jpeg" + endsEarly}));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].made, 3u);
        EXPECT_EQ(outcomes[0].damaged, 2u);
        for (const char* thumbnail : {"thumb_2.jpg", "thumb_4.jpeg", "thumb_5.jpg"}) {
            const pqtest::DecodedJpeg decoded =
                pqtest::DecodeJpeg(pqtest::ReadFile(folder / thumbnail));
            EXPECT_EQ(decoded.errorCode, -1) << thumbnail;
            EXPECT_EQ(decoded.warnings, 0) << thumbnail;
        }
    }
}

// Many small folders, as an archive sorted by day: with the next folders' photos started
// early, every folder still gets the same files in the same order, and the progress calls of
// the whole request are those of a run with one job.
TEST(GalleryRunTest, FoldersKeepTheirOrderWhenTheNextOnesStartEarly) {
    pqtest::TempFolder temp;
    Names folders;
    // Adding 10 gives every name two digits, day11 to day22, so that sorting by name is sorting by
    // day.
    for (int day = 1; day <= 12; ++day) folders.push_back("day" + std::to_string(day + 10));
    auto fill = [&](const fs::path& root) {
        for (std::size_t d = 0; d < folders.size(); ++d) {
            const fs::path folder = root / folders[d];
            fs::create_directories(folder);
            const int photos = 2 + static_cast<int>(d % 3);
            for (int p = 0; p < photos; ++p) {
                // Sizes vary so that folders take different amounts of work. The folder with d = 5
                // has 2 + 5 % 3 = 4 photographs, and its p2.jpg is 40 + 70 * (7 % 4) = 250 wide
                // and 32 high.
                WriteFile(folder / ("p" + std::to_string(p) + ".jpg"),
                          pqtest::GradientJpeg(40 + 70 * static_cast<int>((d + p) % 4), 30 + p));
            }
        }
        // One folder with a single photograph (passed over), listed sixth.
        fs::create_directories(root / "day15x");
        WriteFile(root / "day15x" / "only.jpg", pqtest::GradientJpeg(10, 10));
        return SubfoldersFrom(root, folders.front());
    };

    Names calls[2];
    std::map<std::string, std::string> made[2];
    for (int jobs : {1, 4}) {
        const fs::path root = temp / ("jobs" + std::to_string(jobs));
        const pq::FolderSet set = fill(root);
        const Names paths = set.Paths();
        pqtest::RecordingProgress progress;
        // Every folder's state at every step: later folders must still be untouched.
        std::string untouchedLater;
        progress.onAdd = [&] {
            for (std::size_t k = 0; k < paths.size(); ++k) {
                // A folder's turn has begun once its caption is among the recorded calls; from
                // then on it may hold outputs. The folder with one photograph gets no caption and
                // is therefore checked at every step.
                const std::string caption = "show Processing " + paths[k];
                if (std::find(progress.calls.begin(), progress.calls.end(), caption) !=
                    progress.calls.end()) {
                    continue;
                }
                for (const std::string& name : VisibleNames(paths[k])) {
                    // The photographs' own names are passed over, so a page or a thumb_ file that
                    // appears too early is what gets collected.
                    if (name.rfind("p", 0) != 0 && name != "only.jpg") untouchedLater += name;
                }
            }
        };
        pq::RunOptions options;
        options.jobs = jobs;
        pq::GalleryRun run(options);
        run.ProcessRequest(set, {}, progress);
        EXPECT_EQ(untouchedLater, "");
        const int index = jobs == 1 ? 0 : 1;
        for (const std::string& path : paths) {
            // Paths are kept relative to the root, since the two runs work in different folders
            // and their maps are compared as a whole.
            const std::string relative = fs::relative(path, root).string();
            for (const auto& [name, bytes] : Contents(path))
                made[index][relative + "/" + name] = bytes;
        }
        for (std::string call : progress.calls) {
            const std::size_t at = call.find(root.string());
            // The caption holds the full path, which differs between the runs, so the root is
            // replaced by a fixed word before the calls are compared.
            if (at != std::string::npos) call.replace(at, root.string().size(), "ROOT");
            calls[index].push_back(call);
        }
    }
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(made[0], made[1]);
    // The request has 13 folders, and the one with a single photograph shows no progress.
    EXPECT_EQ(std::count(calls[1].begin(), calls[1].end(), "hide"), 12);
}

TEST(GalleryRunTest, AFailureEndsTheRequestBeforeTheFoldersStartedAhead) {
    pqtest::TempFolder temp;
    for (const char* day : {"a", "b", "c", "d"}) {
        const fs::path folder = temp / day;
        fs::create_directories(folder);
        WriteFile(folder / "1.jpg", pqtest::GradientJpeg(300, 200));
        WriteFile(folder / "2.jpg", pqtest::GradientJpeg(200, 300));
    }
    const pq::FolderSet fromA = SubfoldersFrom(temp.path(), "a");
    const pq::FolderSet fromB = SubfoldersFrom(temp.path(), "b");
    const std::string late = FailsLate(1200, 900);
    WriteFile(temp / "b" / "2.jpg", late);
    // The folder after the failing one cannot be entered: that failure must never be seen.
    fs::rename(temp / "c", temp / "c-moved");

    pq::RunOptions options;
    options.jobs = 4;
    pq::GalleryRun run(options);
    pq::NoProgress progress;
    try {
        run.ProcessRequest(fromA, {}, progress);
        ADD_FAILURE() << "the broken photograph went through";
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.what(), pqtest::ThumbnailFailureFor(late));
    }
    EXPECT_EQ(FolderNames(temp / "b"), (Names{"1.jpg", "2.jpg"}));
    EXPECT_EQ(FolderNames(temp / "d"), (Names{"1.jpg", "2.jpg"}));

    // A folder that cannot be entered fails at its own turn, after the one before it is done.
    fs::remove(temp / "b" / "2.jpg");
    WriteFile(temp / "b" / "2.jpg", pqtest::GradientJpeg(20, 20));
    pq::GalleryRun second(options);
    EXPECT_THROW(second.ProcessRequest(fromB, {}, progress), pq::Failure);
    EXPECT_EQ(FolderNames(temp / "b").size(), 8u);
    EXPECT_EQ(FolderNames(temp / "d"), (Names{"1.jpg", "2.jpg"}));
}

// A folder listed ahead of its turn and then moved away, another folder or a link put in its
// place: at its turn the request takes what the name gives now, as if nothing had been started
// ahead. The folder moved away keeps its files; a link is passed over, its target untouched.
TEST(GalleryRunTest, AFolderReplacedAfterItsListingAheadIsTakenAsItsNameGivesItNow) {
    const Names photos = {"1.jpg", "2.jpg"};
    const Names gallery = {"1.jpg",       "2.jpg",       "index.html",      "pixelquarry.jpg",
                           "thumb_1.jpg", "thumb_2.jpg", "thumb_info.html", "thumbs.html"};
    for (const bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "a link in its place" : "another folder in its place");
        pqtest::TempFolder temp;
        for (const char* day : {"a", "b"}) {
            fs::create_directories(temp / day);
            WriteFile(temp / day / "1.jpg", pqtest::GradientJpeg(60, 40));
            WriteFile(temp / day / "2.jpg", pqtest::GradientJpeg(40, 60));
        }
        // Only the folder listed first has a third photograph. If that old listing were still used
        // after the swap, a thumb_3.jpg or a failure would give it away.
        WriteFile(temp / "b" / "3.jpg", pqtest::GradientJpeg(50, 50));
        const pq::FolderSet set = SubfoldersFrom(temp.path(), "a");
        bool listedAhead = false;
        // The hook makes the swap from inside the run, when b's photographs are first listed. It
        // captures temp and byLink by reference, so it belongs to one pass of the loop.
        const pqtest::SeamGuard seam([&](pq::ListingStep step, const std::string& folder) {
            if (step != pq::ListingStep::Photos || fs::path(folder).filename() != "b") return;
            if (listedAhead) return;  // the listing at its turn, after the swap
            listedAhead = true;
            // A renamed folder is still the same folder to a handle already open on it, so outputs
            // written through an old handle would turn up in elsewhere, which is checked after the
            // run.
            fs::rename(temp / "b", temp / "elsewhere");
            fs::create_directories(temp / "other");
            WriteFile(temp / "other" / "1.jpg", pqtest::GradientJpeg(60, 40));
            WriteFile(temp / "other" / "2.jpg", pqtest::GradientJpeg(40, 60));
            if (byLink) {
                fs::create_directory_symlink(temp / "other", temp / "b");
            } else {
                fs::rename(temp / "other", temp / "b");
            }
        });

        pq::RunOptions options;
        options.jobs = 4;
        pq::GalleryRun run(options);
        pq::NoProgress progress;
        run.ProcessRequest(set, {}, progress);
        // Without this check, a run in which the hook never reached b would go on to be judged
        // with no swap made.
        ASSERT_TRUE(listedAhead);
        EXPECT_EQ(FolderNames(temp / "elsewhere"), (Names{"1.jpg", "2.jpg", "3.jpg"}));
        // With a link, the target other must still hold its two photographs alone. Otherwise other
        // was renamed to b, and b must hold the full gallery of those two.
        EXPECT_EQ(FolderNames(temp / (byLink ? "other" : "b")), byLink ? photos : gallery);
    }
}

}  // namespace

namespace {

// One account of a request over a tree: the folders done, what was left out, where a
// photograph's failure stopped it and what it did not reach; the failure names the photograph.
TEST(GalleryRunTest, TheAccountTellsWhatTheRequestDidUpToItsFailure) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    const std::string photo = Bytes(pqtest::GradientJpeg(40, 30));
    const std::string broken = "not a photograph";
    for (const char* folder : {"a", "b", "c"}) {
        fs::create_directories(root + "/" + folder);
        WriteFile(fs::path(root) / folder / "1.jpg", photo);
        WriteFile(fs::path(root) / folder / "2.jpg", photo);
    }
    WriteFile(fs::path(root) / "a" / "left.jpg", broken);
    WriteFile(fs::path(root) / "b" / "stop.jpg", broken);
    const pq::FolderSet tree = pq::FolderSet::WholeTree(root);
    ASSERT_EQ(tree.Paths(), (Names{root, root + "/a", root + "/b", root + "/c"}));

    pq::RunOptions options;
    options.onPhotoFailure = [](const std::string& name, const pq::Failure&) {
        return name == "left.jpg";
    };
    pq::GalleryRun run(options);
    pq::NoProgress progress;
    try {
        run.ProcessRequest(tree, {}, progress);
        ADD_FAILURE() << "no failure";
    } catch (const pq::Failure& failure) {
        EXPECT_EQ(failure.Place(), root + "/b/stop.jpg");
    }
    const pq::RequestAccount& account = run.Account();
    ASSERT_EQ(account.folders.size(), 2u);
    EXPECT_EQ(account.folders[1].path, root + "/a");
    ASSERT_EQ(account.folders[1].leftOut.size(), 1u);
    EXPECT_EQ(account.folders[1].leftOut[0].name, "left.jpg");
    EXPECT_EQ(account.folders[1].leftOut[0].failure.Place(), root + "/a/left.jpg");
    EXPECT_EQ(pq::WithClosingPeriod(account.folders[1].leftOut[0].failure.what()) + " " +
                  account.folders[1].leftOut[0].failure.Reason(),
              pqtest::ThumbnailFailureLineFor(broken));
    EXPECT_EQ(account.galleries, 1u);
    EXPECT_EQ(account.leftOut, 1u);
    EXPECT_EQ(account.made, 2u);
    EXPECT_TRUE(account.failed);
    EXPECT_EQ(account.failedFolder, 2u);
    EXPECT_EQ(account.failedPhoto, "stop.jpg");
    EXPECT_EQ(account.failure, pq::WithClosingPeriod(pqtest::ThumbnailFailureLineFor(broken)));

    const std::vector<pq::ArchiveFolder> shown = pq::GalleriesPageFolders(account);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, pq::ArchiveFolder::Kind::Nothing);
    EXPECT_EQ(shown[1].kind, pq::ArchiveFolder::Kind::Gallery);
    EXPECT_EQ(shown[1].photos, (Names{"1.jpg", "2.jpg"}));
    EXPECT_EQ(shown[2].path, root + "/b");
    EXPECT_EQ(shown[2].kind, pq::ArchiveFolder::Kind::Failed);
    EXPECT_EQ(shown[2].failure, account.failure);
    const std::optional<pq::RunStop> stop = pq::StopOf(account);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->folder, root + "/b");
    ASSERT_EQ(stop->notReached.size(), 1u);
    EXPECT_EQ(stop->notReached[0].path, root + "/c");
    EXPECT_FALSE(stop->notReached[0].gallery);
}

}  // namespace
