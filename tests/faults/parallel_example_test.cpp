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

// The README's recipe over ssh, as printed there (its block under "Over ssh on several
// machines"), with only the archive's path put in and parallel's --ssh naming a stand-in for
// ssh: the stand-in drops the host name and hands the command, joined by spaces as ssh joins
// it, to a fresh `sh -c` with a clean environment, as a remote login shell gets it. Folder
// names with spaces, quotes, `$`, backquotes, backslashes, a newline and bytes outside ASCII
// arrive whole; each folder is one job, so no two machines share a folder; the galleries are
// those of one --tree run, byte for byte; and the recipe's last step (a --tree --update run
// over the whole archive) replaces no file the jobs wrote and writes the galleries page.
TEST(ParallelExampleTest, TheReadmesRecipeOverSshGivesTheGalleriesOfOneTreeRun) {
    if (Shell("command -v parallel", "/").exitCode != 0) {
        GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh test)";
    }
    const std::string readme = pqtest::ReadFile(PIXELQUARRY_README);
    const std::size_t section = readme.find("Over ssh on several machines");
    ASSERT_NE(section, std::string::npos);
    // The indented block after the paragraph, without its indentation.
    std::vector<std::string> recipe;
    std::size_t at = readme.find("\n\n    ", section);
    ASSERT_NE(at, std::string::npos);
    for (at += 2; readme.compare(at, 4, "    ") == 0;) {
        const std::size_t end = readme.find('\n', at);
        recipe.push_back(readme.substr(at + 4, end - at - 4));
        at = end + 1;
    }
    ASSERT_GE(recipe.size(), 2u);
    const std::string lastStep = recipe.back();
    ASSERT_EQ(lastStep, "pixelquarry-cli --quiet --tree --update /srv/archive");
    recipe.pop_back();
    std::string jobs;
    for (const std::string& line : recipe) jobs += line + "\n";
    ASSERT_EQ(jobs.find("-S :,node1,node2"), jobs.find("-S "));
    auto put = [](std::string script, const std::string& from, const std::string& to) {
        for (std::size_t i = script.find(from); i != std::string::npos;
             i = script.find(from, i + to.size())) {
            script.replace(i, from.size(), to);
        }
        return script;
    };
    jobs = put(put(jobs, "/srv/archive", "\"$1\""), "parallel -0 ", "parallel -0 --ssh \"$3\" ");

    pqtest::TempFolder temp;
    const fs::path ssh = temp / "ssh";
    pqtest::WriteFile(ssh,
                      "#!/bin/sh\n"
                      "while [ $# -gt 0 ]; do case $1 in -*) shift ;; *) break ;; esac; done\n"
                      "shift\n"
                      "[ \"$1\" = -- ] && shift\n"
                      "exec env -i HOME=\"$HOME\" PATH=\"$PATH\" SHELL=/bin/sh sh -c \"$*\"\n");
    fs::permissions(ssh, fs::perms::owner_all);
    const std::vector<std::string> names = {"with space",      " leading and trailing ",
                                            "it's \"quoted\"", "$HOME and `id` $(id)",
                                            "back\\slash\\n",  "new\nline",
                                            "caf\xC3\xA9",     "\xFF\xFE not UTF-8",
                                            "semi;colon&amp|", "star * and ?",
                                            "{1} {}"};
    const std::vector<unsigned char> photos[] = {pqtest::GradientJpeg(120, 90),
                                                 pqtest::GradientJpeg(90, 120)};
    auto makeArchive = [&](const fs::path& root) {
        for (const std::string& name : names) {
            for (const fs::path& folder : {root / name, root / "year 2020" / name}) {
                fs::create_directories(folder);
                pqtest::WriteFile(folder / "a photo.jpg", photos[0]);
                pqtest::WriteFile(folder / "b.jpg", photos[1]);
            }
        }
    };
    const fs::path single = temp / "single" / "archive";
    makeArchive(single);
    ASSERT_EQ(Shell("pixelquarry-cli --quiet --tree \"$1\"", single).exitCode, 0);
    // The jobs make every folder's gallery; the galleries page comes with the last step.
    auto expected = ContentOf(single);
    ASSERT_EQ(expected.erase("galleries.html"), 1u);
    ASSERT_EQ(expected.size(), 2 * names.size() * (2 + 2 + 4));

    const fs::path archive = temp / "spread" / "archive";
    makeArchive(archive);
    const fs::path work = temp / "work";
    fs::create_directory(work);
    const pqtest::ProcessResult result =
        Shell("cd \"$2\" || exit 99\n" + jobs, archive, {work.string(), ssh.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ContentOf(archive) == expected) << "not the galleries of one --tree run";

    // The job log: one job per folder, every one ended well, and the stand-in machines had
    // their share.
    const std::string log = pqtest::ReadFile(work / "galleries.log");
    std::map<std::string, int> byHost;
    std::size_t jobsRun = 0;
    for (std::size_t line = log.find('\n'); line + 1 < log.size();
         line = log.find('\n', line + 1)) {
        std::vector<std::string> fields;
        std::size_t from = line + 1;
        for (int field = 0; field < 8; ++field) {
            const std::size_t tab = log.find('\t', from);
            fields.push_back(log.substr(from, tab - from));
            from = tab + 1;
        }
        ++byHost[fields[1]];
        ++jobsRun;
        EXPECT_EQ(fields[6], "0") << "exit status of job " << fields[0];
        EXPECT_EQ(fields[7], "0") << "signal of job " << fields[0];
    }
    // Besides the folders of photographs: the archive and "year 2020", which hold none.
    EXPECT_EQ(jobsRun, 2 * names.size() + 2);
    EXPECT_GT(byHost["node1"], 0) << log;
    EXPECT_GT(byHost["node2"], 0) << log;

    // The last step redoes nothing and adds the galleries page.
    std::map<std::string, std::pair<ino_t, std::int64_t>> versions;
    for (const auto& entry : fs::recursive_directory_iterator(archive)) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        if (S_ISREG(st.st_mode)) {
            versions[entry.path().string()] = {
                st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
        }
    }
    const pqtest::ProcessResult last = Shell(put(lastStep, "/srv/archive", "\"$1\""), archive);
    EXPECT_EQ(last.exitCode, 0) << last.err;
    for (const auto& [path, version] : versions) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_ino, version.first) << path << " was replaced";
        EXPECT_EQ(std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, version.second)
            << path << " was written";
    }
    EXPECT_TRUE(ContentOf(archive) == ContentOf(single)) << "not the galleries of one --tree run";
}

}  // namespace
