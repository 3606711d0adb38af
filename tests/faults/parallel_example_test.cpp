#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

// Every file below `root` by its path relative to it, with its bytes.
std::map<std::string, std::string> ContentOf(const fs::path& root) {
    std::map<std::string, std::string> content;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) continue;
        content[fs::relative(entry.path(), root).string()] = pqtest::ReadFile(entry.path());
    }
    return content;
}

// An archive of 4 parents with 5 subfolders each (and 3 photographs in every folder).
void MakeArchive(const fs::path& root) {
    const std::vector<unsigned char> photos[] = {pqtest::GradientJpeg(120, 90),
                                                 pqtest::GradientJpeg(90, 120),
                                                 pqtest::GradientJpeg(100, 100)};
    for (int parent = 0; parent < 4; ++parent) {
        for (int child = -1; child < 5; ++child) {
            fs::path folder = root / ("year" + std::to_string(parent));
            if (child >= 0) folder /= "day" + std::to_string(child);
            fs::create_directories(folder);
            for (int k = 0; k < 3; ++k) {
                pqtest::WriteFile(folder / ("photo" + std::to_string(k) + ".jpg"), photos[k]);
            }
        }
    }
}

// Runs the script in bash with the archive as $1 and `more` after it, the command line first
// on the PATH.
pqtest::ProcessResult Shell(const std::string& script, const fs::path& archive,
                            const std::vector<std::string>& more = {}) {
    const std::string path = fs::path(PIXELQUARRY_CLI_PATH).parent_path().string() + ":" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::vector<std::string> arguments = {"PATH=" + path, "bash", "-c",
                                          script,         "bash", archive.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return pqtest::RunProcess("/usr/bin/env", arguments);
}

// The README's GNU parallel example, as printed, and with job sets that overlap (a -r run of
// each parent beside jobs for its subfolders, so that two runs meet in the same folders):
// every run ends well and the galleries are those of one --tree run, with no temporary file.
TEST(ParallelExampleTest, TheReadmesExampleGivesTheGalleriesOfOneTreeRun) {
    if (Shell("command -v parallel", "/").exitCode != 0) {
        GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh test)";
    }
    pqtest::TempFolder temp;
    const fs::path single = temp / "single";
    MakeArchive(single);
    // The recipes run each folder alone, which writes no galleries page.
    ASSERT_EQ(Shell("pixelquarry-cli --quiet --tree --no-galleries-page \"$1\"", single).exitCode,
              0);
    const auto expected = ContentOf(single);

    struct Row {
        const char* name;
        std::string script;
    };
    const std::vector<Row> rows = {
        {"as printed",
         "pixelquarry-cli --tree --print-folders -0 \"$1\" |\n"
         "  parallel -0 pixelquarry-cli --quiet --jobs 1 --update {}"},
        {"overlapping sets",
         "{ for parent in \"$1\"/year*; do printf -- '-r\\0%s\\0' \"$parent\"; done\n"
         "  pixelquarry-cli --tree --print-folders -0 \"$1\" | tr '\\0' '\\n' |\n"
         "    while read -r folder; do printf -- '--update\\0%s\\0' \"$folder\"; done; } |\n"
         "  parallel -0 -N 2 -j 4 pixelquarry-cli --quiet --jobs 1 --no-galleries-page {1} {2}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path archive = temp / "archive";
        fs::remove_all(archive);
        MakeArchive(archive);
        const pqtest::ProcessResult result = Shell(row.script, archive);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(ContentOf(archive) == expected) << "not the galleries of one --tree run";
    }
}

}  // namespace
