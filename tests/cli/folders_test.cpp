#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "CliRun.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// A small photo archive:
//   archive/{1,2}.jpg
//   archive/a/{1,2,3}.jpg      2.jpg is broken
//   archive/a/deep/{1,2}.jpg
//   archive/B/{1,2}.jpg
//   archive/c/1.jpg            one photograph only: never given a gallery
//   archive/.hidden/{1,2}.jpg
//   archive/link -> elsewhere  a link to a folder outside the archive, with {1,2}.jpg
class CliFoldersTest : public ::testing::Test {
  protected:
    CliFoldersTest()
        : root_(fs::canonical(temp_.path()).string() + "/archive"),
          elsewhere_(fs::canonical(temp_.path()).string() + "/elsewhere") {
        for (const std::string& folder : {root_, A(), Deep(), B(), Hidden(), elsewhere_}) {
            fs::create_directories(folder);
            pqtest::WriteFile(folder + "/1.jpg", pqtest::GradientJpeg(24, 16));
            pqtest::WriteFile(folder + "/2.jpg", pqtest::GradientJpeg(16, 24));
        }
        pqtest::WriteFile(A() + "/2.jpg", "not a photograph");
        pqtest::WriteFile(A() + "/3.jpg", pqtest::GradientJpeg(20, 20));
        fs::create_directories(C());
        pqtest::WriteFile(C() + "/1.jpg", pqtest::GradientJpeg(20, 20));
        fs::create_directory_symlink(elsewhere_, root_ + "/link");
    }

    // What the thumbnail maker says about the broken photographs ("JPEG error #N. Not a
    // JPEG file: ..."), as the failure line tells it after the path.
    static std::string Broken() {
        static const std::string message = pqtest::ThumbnailFailureLineFor("not a photograph");
        return message;
    }
    // The failure line for the broken photograph `photo`.
    static std::string BrokenLine(const std::string& photo) {
        return "pixelquarry-cli: " + photo + ": " + Broken() + "\n";
    }
    static constexpr char kKeepGoingHint[] =
        "pixelquarry-cli: --keep-going leaves it out and goes on\n";

    std::string A() const { return root_ + "/a"; }
    std::string Deep() const { return root_ + "/a/deep"; }
    std::string B() const { return root_ + "/B"; }
    std::string C() const { return root_ + "/c"; }
    std::string Hidden() const { return root_ + "/.hidden"; }

    static pqtest::ProcessResult Cli(const std::vector<std::string>& arguments) {
        return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
    }

    // The line on stdout for a gallery written (the temporary folders' names need no escape).
    static std::string Address(const std::string& folder) {
        return "file://" + folder + "/index.html\n";
    }
    // The first line on stdout of a run over several folders: the galleries page.
    std::string PageLine() const { return "Open file://" + root_ + "/galleries.html\n"; }
    // The line on stderr for a folder passed over.
    static std::string NoGallery(const std::string& folder) {
        return "pixelquarry-cli: " + folder +
               " left without a gallery: fewer than two .jpg or .jpeg files\n";
    }

    // The folder's names after a complete gallery of the photographs `photos`, next to
    // the names `others` that were there before.
    static Names Complete(Names photos, const Names& others) {
        Names names = others;
        for (const std::string& photo : photos) {
            names.push_back(photo);
            names.push_back("thumb_" + photo);
        }
        names.insert(names.end(),
                     {"index.html", "pixelquarry.jpg", "thumb_info.html", "thumbs.html"});
        std::sort(names.begin(), names.end());
        return names;
    }

    // Which photographs have a cell in the folder's thumbnail list.
    static Names Cells(const std::string& folder) {
        const std::string thumbs = pqtest::ReadFile(folder + "/thumbs.html");
        Names cells;
        for (const char* photo : {"1.jpg", "2.jpg", "3.jpg"}) {
            if (thumbs.find("thumb_" + std::string(photo)) != std::string::npos) {
                cells.push_back(photo);
            }
        }
        return cells;
    }

    void ExpectUntouched() const {
        for (const std::string& folder : {Hidden(), elsewhere_}) {
            SCOPED_TRACE(folder);
            EXPECT_EQ(pqtest::FolderNames(folder), (Names{"1.jpg", "2.jpg"}));
        }
        EXPECT_EQ(pqtest::FolderNames(C()), Names{"1.jpg"});
    }

    pqtest::TempFolder temp_;
    std::string root_;
    std::string elsewhere_;
};

TEST_F(CliFoldersTest, TreeEndsAtTheFirstBrokenPhoto) {
    ASSERT_EQ(Broken().rfind("JPEG error #", 0), 0u) << Broken();
    pqtest::ProcessResult result = Cli({"--tree", root_});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, BrokenLine(A() + "/2.jpg") + kKeepGoingHint +
                              "pixelquarry-cli: the run stopped at " + A() +
                              ": 3 folders after it were not processed\n");
    EXPECT_EQ(result.out, PageLine() + Address(root_)) << "the one gallery finished";
    EXPECT_EQ(pqtest::FolderNames(root_),
              Complete({"1.jpg", "2.jpg"}, {".hidden", "B", "a", "c", "galleries.html", "link"}));
    // Nothing of the folder with the broken photograph, nor of the folders after it.
    EXPECT_EQ(pqtest::FolderNames(A()), (Names{"1.jpg", "2.jpg", "3.jpg", "deep"}));
    EXPECT_EQ(pqtest::FolderNames(Deep()), (Names{"1.jpg", "2.jpg"}));
    EXPECT_EQ(pqtest::FolderNames(B()), (Names{"1.jpg", "2.jpg"}));
    ExpectUntouched();
}

TEST_F(CliFoldersTest, TreeKeepsGoingPastTheBrokenPhoto) {
    pqtest::ProcessResult result = Cli({"--keep-going", "--tree", root_});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, BrokenLine(A() + "/2.jpg") + NoGallery(C()) +
                              "pixelquarry-cli: 1 photograph left out\n");
    EXPECT_EQ(result.out,
              PageLine() + Address(root_) + Address(A()) + Address(Deep()) + Address(B()));
    // "c" holds one photograph: its cover for the galleries page is kept beside the page.
    EXPECT_EQ(pqtest::FolderNames(root_),
              Complete({"1.jpg", "2.jpg"},
                       {".hidden", ".pixelquarry-album", "B", "a", "c", "galleries.html", "link"}));
    EXPECT_EQ(pqtest::FolderNames(A()), Complete({"1.jpg", "3.jpg"}, {"2.jpg", "deep"}));
    EXPECT_EQ(Cells(A()), (Names{"1.jpg", "3.jpg"}));
    for (const std::string& folder : {Deep(), B()}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(pqtest::FolderNames(folder), Complete({"1.jpg", "2.jpg"}, {}));
        EXPECT_EQ(Cells(folder), (Names{"1.jpg", "2.jpg"}));
    }
    ExpectUntouched();
}

TEST_F(CliFoldersTest, TreeGoesDepthFirstInListOrder) {
    // One broken photograph in every folder: the reports come in the order of the runs.
    for (const std::string& folder : {root_, A(), Deep(), B(), C(), Hidden(), elsewhere_}) {
        pqtest::WriteFile(folder + "/0.jpg", "not a photograph");
    }
    pqtest::ProcessResult result = Cli({"--tree", "--keep-going", "--quiet", root_ + "/"});

    std::string expected;
    for (const std::string& photo : {root_ + "/0.jpg", A() + "/0.jpg", A() + "/2.jpg",
                                     Deep() + "/0.jpg", B() + "/0.jpg", C() + "/0.jpg"}) {
        expected += BrokenLine(photo);
    }
    expected += "pixelquarry-cli: 6 photographs left out\n";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, expected);
    for (const std::string& folder : {Hidden(), elsewhere_}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(pqtest::FolderNames(folder), (Names{"0.jpg", "1.jpg", "2.jpg"}));
    }
}

TEST_F(CliFoldersTest, RecursiveCoversTheFolderAndItsDirectSubfolders) {
    fs::remove(A() + "/2.jpg");
    for (const char* option : {"-r", "--recursive"}) {
        SCOPED_TRACE(option);
        pqtest::ProcessResult result = Cli({option, root_});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, NoGallery(C()));
        EXPECT_EQ(result.out, PageLine() + Address(root_) + Address(A()) + Address(B()));
        EXPECT_EQ(pqtest::FolderNames(root_),
                  Complete({"1.jpg", "2.jpg"}, {".hidden", ".pixelquarry-album", "B", "a", "c",
                                                "galleries.html", "link"}));
        EXPECT_EQ(pqtest::FolderNames(A()), Complete({"1.jpg", "3.jpg"}, {"deep"}));
        EXPECT_EQ(pqtest::FolderNames(B()), Complete({"1.jpg", "2.jpg"}, {}));
        EXPECT_EQ(pqtest::FolderNames(Deep()), (Names{"1.jpg", "2.jpg"}));
        ExpectUntouched();
    }
}

TEST_F(CliFoldersTest, RecursiveWithoutKeepGoingEndsTheRequestAtTheBrokenPhoto) {
    pqtest::ProcessResult result = Cli({"-r", root_});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, BrokenLine(A() + "/2.jpg") + kKeepGoingHint +
                              "pixelquarry-cli: the run stopped at " + A() +
                              ": 2 folders after it were not processed\n");
    EXPECT_EQ(result.out, PageLine() + Address(root_));
    EXPECT_EQ(pqtest::FolderNames(root_),
              Complete({"1.jpg", "2.jpg"}, {".hidden", "B", "a", "c", "galleries.html", "link"}));
    EXPECT_EQ(pqtest::FolderNames(B()), (Names{"1.jpg", "2.jpg"}));
}

TEST_F(CliFoldersTest, FolderThatCannotBeEnteredFailsInEveryMode) {
    for (const std::vector<std::string>& options : {Names{"-r"}, Names{"--tree"}, Names{}}) {
        SCOPED_TRACE(options.empty() ? "single" : options[0]);
        Names arguments = options;
        arguments.push_back(root_ + "/missing");
        pqtest::ProcessResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err,
                  "pixelquarry-cli: " + root_ + "/missing: File not found. No such folder\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CliFoldersTest, ProgressShowsTheFolderAndItsNumber) {
    fs::remove(A() + "/2.jpg");
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 400;
    size.ws_row = 25;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string drawn;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) drawn.append(buffer, n);
    });
    std::FILE* terminal = ::fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);
    std::FILE* out = std::tmpfile();

    const int status = pqcli::RunCli({"-r", root_}, out, terminal);
    std::fclose(terminal);  // the reader sees the end of the terminal's output
    reader.join();
    ::close(master);
    std::fclose(out);

    EXPECT_EQ(status, 0);
    // The archive's list: archive (current), a, B, c. Folder c has no gallery, so no bar.
    const Names expected = {"folder 1 of 4: Processing " + root_ + " [",
                            "folder 2 of 4: Processing " + A() + " [",
                            "folder 3 of 4: Processing " + B() + " [", "] 100%"};
    for (const std::string& text : expected) {
        EXPECT_NE(drawn.find(text), std::string::npos) << text << "\nin: " << drawn;
    }
    EXPECT_LT(drawn.find(expected[0]), drawn.find(expected[1]));
    EXPECT_LT(drawn.find(expected[1]), drawn.find(expected[2]));
    EXPECT_EQ(drawn.find("folder 4 of 4"), std::string::npos);
    // The line for c comes after the last bar (the terminal ends it with CR LF).
    const std::string noGallery = NoGallery(C()).substr(0, NoGallery(C()).size() - 1) + "\r\n";
    ASSERT_NE(drawn.find(noGallery), std::string::npos) << drawn;
    EXPECT_GT(drawn.find(noGallery), drawn.rfind("] 100%"));
}

// A job runner takes the printed folders one by one, so the printed set must be exactly what
// a run of the same options processes, in the same order. Every folder gets a broken photo:
// then --keep-going reports each folder it processes, in its order.
TEST_F(CliFoldersTest, PrintedFoldersAreTheFoldersARunProcesses) {
    const std::string oddName = root_ + "/line\nbreak";
    fs::create_directory(oddName);
    pqtest::WriteFile(oddName + "/1.jpg", pqtest::GradientJpeg(8, 8));
    for (const std::string& folder :
         {root_, A(), Deep(), B(), C(), Hidden(), elsewhere_, oddName}) {
        pqtest::WriteFile(folder + "/0.jpg", "not a photograph");
    }
    // The folders whose photos a run reports, in the order of the reports. A report is
    // "pixelquarry-cli: PATH: MESSAGE. REASON\n", and PATH may hold a line break.
    auto processed = [](const std::string& err) {
        Names folders;
        const std::string start = "pixelquarry-cli: ";
        const std::string end = ": " + Broken() + "\n";
        for (std::size_t at = err.find(start); at != std::string::npos;) {
            const std::size_t next = err.find(start, at + 1);
            const std::string report = err.substr(at + start.size(), next - at - start.size());
            const std::size_t pathEnd = report.rfind(end);
            const std::string path = report.substr(0, pathEnd);
            if (pathEnd == std::string::npos || pathEnd + end.size() != report.size()) {
                at = next;
                continue;
            }
            const std::string broken = "/0.jpg";
            if (path.size() > broken.size() &&
                path.compare(path.size() - broken.size(), broken.size(), broken) == 0) {
                folders.push_back(path.substr(0, path.size() - broken.size()));
            }
            at = next;
        }
        return folders;
    };
    auto split = [](const std::string& text, char separator) {
        Names parts;
        std::size_t begin = 0;
        for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos;
             begin = end + 1) {
            parts.push_back(text.substr(begin, end - begin));
        }
        EXPECT_EQ(begin, text.size()) << "the last folder is terminated too";
        return parts;
    };

    for (const std::string setOption : {"--tree", "-r"}) {
        SCOPED_TRACE(setOption);
        const Names before = pqtest::FolderNames(root_);
        pqtest::ProcessResult printed = Cli({setOption, "--print-folders", "-0", root_});
        pqtest::ProcessResult lines = Cli({"--print-folders", setOption, root_});
        EXPECT_EQ(printed.exitCode, 0);
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(pqtest::FolderNames(root_), before) << "printing writes nothing";
        const Names folders = split(printed.out, '\0');
        EXPECT_EQ(std::count(folders.begin(), folders.end(), oddName), 1);
        // With newlines the odd name falls apart; every other line is one whole folder.
        std::string expectedLines = printed.out;
        std::replace(expectedLines.begin(), expectedLines.end(), '\0', '\n');
        EXPECT_EQ(lines.out, expectedLines);

        pqtest::ProcessResult run = Cli({setOption, "--keep-going", "--quiet", root_});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(processed(run.err), folders) << run.err;
        for (const std::string& folder : {Hidden(), elsewhere_}) {
            EXPECT_EQ(std::count(folders.begin(), folders.end(), folder), 0) << folder;
        }
    }
}

TEST_F(CliFoldersTest, PrintingTheFoldersOfAMissingFolderFails) {
    for (const std::string setOption : {"--tree", "-r"}) {
        SCOPED_TRACE(setOption);
        pqtest::ProcessResult result = Cli({setOption, "--print-folders", root_ + "/missing"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "pixelquarry-cli: " + root_ + "/missing: File not found. No such folder\n");
    }
}

TEST(CliFolderOptionsTest, FolderSetOptionsParse) {
    struct Row {
        Names arguments;
        bool recursive, tree, keepGoing;
    };
    for (const Row& row : std::vector<Row>{
             {{"/p"}, false, false, false},
             {{"-r", "/p"}, true, false, false},
             {{"/p", "--recursive"}, true, false, false},
             {{"--tree", "/p"}, false, true, false},
             {{"--keep-going", "-r", "/p"}, true, false, true},
         }) {
        SCOPED_TRACE(row.arguments[0]);
        Names arguments{"pixelquarry-cli"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        auto parsed = pqcli::ParseArguments(arguments);
        ASSERT_TRUE(parsed.options) << parsed.usageError;
        EXPECT_EQ(parsed.options->recursive, row.recursive);
        EXPECT_EQ(parsed.options->tree, row.tree);
        EXPECT_EQ(parsed.options->keepGoing, row.keepGoing);
        EXPECT_EQ(parsed.options->folder, "/p");
    }
    EXPECT_FALSE(pqcli::ParseArguments({"pixelquarry-cli", "-x", "/p"}).options);
    EXPECT_FALSE(pqcli::ParseArguments({"pixelquarry-cli", "--tree=yes", "/p"}).options);
    // NUL separators only make sense for the printed list.
    EXPECT_FALSE(pqcli::ParseArguments({"pixelquarry-cli", "-0", "--tree", "/p"}).options);
    auto printing = pqcli::ParseArguments({"pixelquarry-cli", "--print-folders", "-0", "/p"});
    ASSERT_TRUE(printing.options) << printing.usageError;
    EXPECT_TRUE(printing.options->printFolders);
    EXPECT_TRUE(printing.options->nulSeparated);
}

}  // namespace
