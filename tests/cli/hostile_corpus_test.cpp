// The hostile corpus through a whole run of pixelquarry-cli --keep-going: every file ends
// with a normal thumbnail or its own failure message, a damaged photo's thumbnail is said to
// be of a damaged photo, and nothing else is reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <pixelquarry/ClosingPeriod.h>

#include "HostileCorpus.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

// The table of cases and the committed files are first held against each other. One run over a
// temporary copy then handles the whole corpus, its stderr is sorted into two maps by file name,
// and each row is checked against those maps and the thumbnails on disk.
TEST(HostileCorpusTest, EachFileGivesItsThumbnailOrItsFailure) {
    const std::vector<pqtest::HostileCase> corpus = pqtest::HostileCorpus();
    pqtest::TempFolder folder;
    std::set<std::string> committed;
    for (const fs::directory_entry& entry : fs::directory_iterator(pqtest::HostileCorpusFolder())) {
        if (entry.path().extension() != ".jpg") continue;
        committed.insert(entry.path().filename().string());
        fs::copy_file(entry.path(), folder / entry.path().filename().string());
    }
    // These files must exist before the run, since their rows are checked below like the others.
    pqtest::MakeBigHostileFiles(folder.path());
    std::set<std::string> inTable;
    for (const pqtest::HostileCase& row : corpus) {
        inTable.insert(row.file);
        // Files made at test time are exempt, as they are not in the corpus folder.
        if (!row.madeAtTestTime) {
            EXPECT_EQ(committed.count(row.file), 1u) << row.file;
        }
    }
    for (const std::string& file : committed)
        EXPECT_EQ(inTable.count(file), 1u) << file << " has no row";

    const pqtest::ProcessResult result =
        pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {"--quiet", "--keep-going", folder.str()});

    // "pixelquarry-cli: FOLDER/NAME: MESSAGE. REASON" for each photo left out, then the count.
    // "pixelquarry-cli: FOLDER/NAME: ends early: ..." (or "is damaged: ...") for a damaged one.
    std::map<std::string, std::string> reported, damaged;
    std::istringstream lines(result.err);
    std::string line;
    int leftOut = 0;
    const std::string prefix = "pixelquarry-cli: " + folder.str() + "/";
    while (std::getline(lines, line)) {
        const std::size_t nameEnd = line.find(".jpg: ");
        if (line.rfind(prefix, 0) == 0 && nameEnd != std::string::npos) {
            // Adding 4 keeps ".jpg" in the name: with a 30-character prefix and "a.jpg", nameEnd
            // is 31 and the length is 5. The message starts 6 past nameEnd, after ".jpg: ".
            const std::string name = line.substr(prefix.size(), nameEnd + 4 - prefix.size());
            const std::string said = line.substr(nameEnd + 6);
            // A damaged photo still gets a thumbnail, so it must not add to leftOut.
            if (said.rfind("ends early: ", 0) == 0 || said.rfind("is damaged: ", 0) == 0) {
                damaged[name] = said;
                continue;
            }
            reported[name] = said;
            ++leftOut;
        } else {
            // Any line of another form lands here and must equal the count of failures read so
            // far, so a stray message fails the test.
            EXPECT_EQ(line, "pixelquarry-cli: " + std::to_string(leftOut) +
                                (leftOut == 1 ? " photograph" : " photographs") + " left out");
        }
    }
    EXPECT_EQ(result.exitCode, leftOut > 0 ? 1 : 0) << result.err;

    for (const pqtest::HostileCase& row : corpus) {
        SCOPED_TRACE(row.file);
        const fs::path thumbnail = folder / ("thumb_" + row.file);
        if (!row.failure.empty()) {
            // A file without a message reads as an empty string here, which fails the comparison.
            EXPECT_EQ(reported[row.file], pq::WithClosingPeriod(row.failure) +
                                              (row.reason.empty() ? "" : " " + row.reason));
            EXPECT_FALSE(fs::exists(thumbnail));
            continue;
        }
        EXPECT_EQ(reported.count(row.file), 0u) << reported[row.file];
        // An empty row.damage demands that no damage was reported, because a missing key gives an
        // empty string.
        EXPECT_EQ(damaged[row.file], row.damage);
        ASSERT_TRUE(fs::exists(thumbnail));
        const pqtest::DecodedJpeg decoded = pqtest::DecodeJpeg(pqtest::ReadFile(thumbnail));
        // Even a damaged photo's thumbnail must itself decode without errors or warnings.
        EXPECT_EQ(decoded.errorCode, -1);
        EXPECT_EQ(decoded.warnings, 0);
        EXPECT_EQ(decoded.width, 90);
        EXPECT_EQ(decoded.height, 90);
        EXPECT_EQ(decoded.components, 3);
    }
}

}  // namespace
