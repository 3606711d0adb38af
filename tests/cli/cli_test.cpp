#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <pixelquarry/ClosingPeriod.h>

#include "CliOptions.h"
#include "CliRun.h"
#include "FileSnapshot.h"
#include "ListingSeam.h"
#include "RunProcess.h"
#include "TempFolder.h"
#include "TerminalProgress.h"
#include "TestJpeg.h"
#include "ThumbnailFailure.h"

namespace fs = std::filesystem;

namespace {

pqtest::ProcessResult Cli(const std::vector<std::string>& arguments) {
    return pqtest::RunProcess(PIXELQUARRY_CLI_PATH, arguments);
}

TEST(CliOptionsTest, FolderPathsBecomeAbsoluteWithoutTrailingSlash) {
    struct Row {
        std::string argument;
        std::string path;
    };
    for (const Row& row : std::vector<Row>{
             {"photos", "/home/ann/photos"},
             {"photos/", "/home/ann/photos"},
             {"./photos//trip/.", "/home/ann/photos/trip"},
             {"/", "/"},
             {"//", "/"},
             {".", "/home/ann"},
             {"/srv/pics/", "/srv/pics"},
             {"../x", "/home/ann/../x"},
         }) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(pqcli::AbsoluteFolderPath(row.argument, "/home/ann"), row.path);
    }
}

TEST(CliOptionsTest, OptionsFillTheSettings) {
    auto parsed = pqcli::ParseArguments({"pixelquarry-cli", "--width", "1", "--height=+120",
                                         "--text", "abc", "--bgcolor=#FF0000", "--link", "#0f0",
                                         "--layout", "bottom", "--quiet", "/srv/pics/"});
    ASSERT_TRUE(parsed.options) << parsed.usageError;
    const pq::GallerySettings& s = parsed.options->settings;
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 120);
    // Colours are kept without their '#': the pages put one before them.
    EXPECT_EQ(s.text, "abc");
    EXPECT_EQ(s.bgcolor, "FF0000");
    EXPECT_EQ(s.link, "0f0");
    EXPECT_EQ(s.vlink, "BBBBBB");
    EXPECT_EQ(s.alink, "BBBBBB");
    EXPECT_EQ(s.layout, pq::FrameLayout::Bottom);
    EXPECT_TRUE(parsed.options->quiet);
    EXPECT_EQ(parsed.options->folder, "/srv/pics");
}

TEST(CliTest, UsageErrorsExitWithTwo) {
    pqtest::TempFolder folder;
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
    };
    for (const Row& row : std::vector<Row>{
             {"no FOLDER", {}},
             {"size not a number", {"--width", "big", folder.str()}},
             {"value missing", {"--width"}},
             {"unknown layout", {"--layout", "diagonal", folder.str()}},
             {"unknown option", {"--colour", "red", folder.str()}},
             {"two FOLDERs", {folder.str(), folder.str()}},
         }) {
        SCOPED_TRACE(row.name);
        pqtest::ProcessResult result = Cli(row.arguments);
        EXPECT_EQ(result.exitCode, 2);
        // The error and where to read more, as GNU tools do; not the usage text, which would
        // bury the error.
        const std::string help = "Try 'pixelquarry-cli --help' for more information.\n";
        EXPECT_EQ(result.err.rfind("pixelquarry-cli: ", 0), 0u) << result.err;
        ASSERT_GT(result.err.size(), help.size());
        EXPECT_EQ(result.err.substr(result.err.size() - help.size()), help) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

// Each usage error names its option and what is wrong with the value, on a line of its own
// before the pointer to --help, and nothing is written: a width of 0 would otherwise have
// replaced every thumbnail with an empty file, a colour name would have been drawn as some
// other colour.
TEST(CliTest, UsageErrorsNameTheOptionAndTheFault) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(folder / "b.jpg", pqtest::GradientJpeg(16, 16));
    ASSERT_EQ(Cli({"--quiet", folder.str()}).exitCode, 0);
    const pqtest::TreeContent before = pqtest::ContentOf(folder.path());
    struct Row {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string size = ": takes a whole number from 1 to 65500: '";
    const std::string colour = ": takes three or six hex digits, with or without '#': '";
    const std::vector<Row> rows = {
        {{"--width", "0"}, "--width" + size + "0'"},
        {{"--width", "-5"}, "--width" + size + "-5'"},
        {{"--height=65501"}, "--height" + size + "65501'"},
        {{"--width", "abc"}, "--width: not a whole number: 'abc'"},
        {{"--height", ""}, "--height: not a whole number: ''"},
        {{"--bgcolor", "blue"}, "--bgcolor" + colour + "blue'"},
        {{"--link", "##FFFFFF"}, "--link" + colour + "##FFFFFF'"},
        {{"--text", "#FFFF"}, "--text" + colour + "#FFFF'"},
        {{"--vlink", "12345G"}, "--vlink" + colour + "12345G'"},
        {{"--alink="}, "--alink" + colour + "'"},
        {{"--layout", "diagonal"}, "--layout: takes left, top, right or bottom: 'diagonal'"},
        {{"--jobs", "0"}, "--jobs: takes a whole number from 1 to 256: '0'"},
        {{"FOLDER", "--text"}, "--text: missing value"},
        {{"FOLDER", "-j"}, "-j: missing value"},
        {{"--quiet=yes"}, "--quiet: takes no value"},
        {{"--widht", "5"}, "unknown option '--widht'; did you mean '--width'?"},
        {{"--keepgoing"}, "unknown option '--keepgoing'; did you mean '--keep-going'?"},
        {{"--colour", "red"}, "unknown option '--colour'"},
        {{"--l", "x"}, "option '--l' is ambiguous"},
        {{"-x"}, "unknown option '-x'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // FOLDER goes last, unless the row puts it first for an option without its value.
        std::vector<std::string> arguments = row.arguments;
        if (arguments[0] == "FOLDER") {
            arguments[0] = folder.str();
        } else {
            arguments.push_back(folder.str());
        }
        const pqtest::ProcessResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "pixelquarry-cli: " + row.error +
                                  "\nTry 'pixelquarry-cli --help' for more information.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(pqtest::ContentOf(folder.path()) == before) << "the folder was written";
    }
}

// What is accepted: the sizes at both ends of the range, colours of three or six digits in
// either case with or without one '#', written into the pages after the one '#' they carry.
TEST(CliTest, ColoursAndSizesInRangeReachThePages) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(folder / "b.jpg", pqtest::GradientJpeg(16, 16));
    struct Row {
        std::string value, written;
    };
    for (const Row& row : std::vector<Row>{
             {"#FFFFFF", "#FFFFFF"}, {"ffffff", "#ffffff"}, {"#a0B", "#a0B"}, {"123", "#123"}}) {
        SCOPED_TRACE(row.value);
        const pqtest::ProcessResult result =
            Cli({"--quiet", "--width", "1", "--height", "1", "--bgcolor", row.value, folder.str()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(pqtest::ReadFile(folder / "thumbs.html").find(" BGCOLOR='" + row.written + "'"),
                  std::string::npos);
        EXPECT_EQ(pqtest::DecodeJpeg(pqtest::ReadFile(folder / "thumb_a.jpg")).width, 1);
    }
}

TEST(CliTest, HelpAndVersionPrintAndExitWithZero) {
    EXPECT_EQ(Cli({"--help"}).exitCode, 0);
    EXPECT_NE(Cli({"--help"}).out.find("--layout"), std::string::npos);
    EXPECT_EQ(Cli({"-h"}).out, Cli({"--help"}).out);
    // Every line fits a terminal of 80 columns.
    std::istringstream help(Cli({"--help"}).out);
    for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(Cli({"--version"}).out, "pixelquarry-cli 1.3.0\n");
}

// GNU's form: the photograph or the folder it happened in, so that a user of a large tree finds
// it, then the error box's text and the reason in words; one hint line where there is an
// obvious next step.
TEST(CliTest, FailureIsOneLineNamingThePhotoOrTheFolder) {
    pqtest::TempFolder temp;
    const std::string folder = fs::canonical(temp.path()).string();
    pqtest::WriteFile(folder + "/thumb_a.jpg", "x");
    pqtest::WriteFile(folder + "/thumb_b.jpg", "x");
    pqtest::WriteFile(folder + "/index.html", "old");
    fs::permissions(folder + "/index.html", fs::perms::owner_read);
    pqtest::ProcessResult result = Cli({folder});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pixelquarry-cli: " + folder +
                              ": Cannot create file index.html. Permission denied\n"
                              "pixelquarry-cli: choose a folder you may write to\n");
    EXPECT_EQ(result.out, "");

    result = Cli({folder + "/missing"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "pixelquarry-cli: " + folder + "/missing: File not found. No such folder\n");

    const std::string photos = folder + "/photos";
    fs::create_directory(photos);
    pqtest::WriteFile(photos + "/a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(photos + "/b.jpg", "not a photograph");
    pqtest::WriteFile(photos + "/c.jpg", pqtest::GradientJpeg(16, 16));
    result = Cli({photos});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "pixelquarry-cli: " + photos +
                              "/b.jpg: " + pqtest::ThumbnailFailureLineFor("not a photograph") +
                              "\npixelquarry-cli: --keep-going leaves it out and goes on\n");
}

// An exception other than the program's failure type (an internal check that failed, here
// thrown through the listing seam) ends the run like any failure: one line naming the folder,
// exit status 1, never std::terminate. The request's several ways all get it.
TEST(CliTest, AnyExceptionIsOneFailureLineWithStatusOne) {
    pqtest::TempFolder temp;
    const std::string folder = fs::canonical(temp.path()).string();
    pqtest::WriteFile(folder + "/a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(folder + "/b.jpg", pqtest::GradientJpeg(16, 16));
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::string failure = "pixelquarry-cli: " + folder + ": internal check failed.\n";
    const std::vector<Row> rows = {
        {"one folder", {"--quiet", folder}, failure},
        {"--tree", {"--quiet", "--tree", folder}, failure},
        {"-r", {"--quiet", "-r", folder}, failure},
        {"--print-folders", {"--tree", "--print-folders", folder}, failure},
    };
    const pqtest::SeamGuard seam([](pq::ListingStep, const std::string&) {
        throw std::logic_error("internal check failed");
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = pqcli::RunCli(row.arguments, out, err);
        std::rewind(err);
        std::string errText;
        for (int c; (c = std::fgetc(err)) != EOF;) errText += static_cast<char>(c);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(errText, row.err);
    }
    EXPECT_EQ(pqtest::VisibleNames(folder), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// A folder passed over is named on stderr; the galleries written are named on stdout as
// addresses a browser takes, whatever the folder names hold. --quiet leaves both out.
TEST(CliTest, FoldersWithoutAGalleryAndTheGalleriesWrittenAreNamed) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    struct Folder {
        std::string name;
        int photos;
        std::string encoded;  // the name as it shows in the address
    };
    const std::vector<Folder> folders = {
        {"Summer trip #1", 2, "Summer%20trip%20%231"},
        {"empty", 0, ""},
        {"one", 1, ""},
        {"\303\274ber 100%", 3, "%C3%BCber%20100%25"},  // u-umlaut in UTF-8
    };
    for (const Folder& folder : folders) {
        fs::create_directory(root + "/" + folder.name);
        for (int i = 0; i < folder.photos; ++i) {
            pqtest::WriteFile(root + "/" + folder.name + "/" + std::to_string(i) + ".jpg",
                              pqtest::GradientJpeg(12, 8));
        }
    }
    pqtest::ProcessResult result = Cli({"--tree", root});
    EXPECT_EQ(result.exitCode, 0) << "a folder passed over is no failure";
    // The root and "empty" hold no photograph at all: no line for them in a set of folders.
    std::string err;
    std::string out = "Open file://" + root + "/galleries.html\n";
    for (const Folder& folder : folders) {
        const std::string path = root + "/" + folder.name;
        if (folder.encoded.empty() && folder.photos > 0) {
            err += "pixelquarry-cli: " + path +
                   " left without a gallery: fewer than two .jpg or .jpeg files\n";
        } else if (!folder.encoded.empty()) {
            out += "file://" + root + "/" + folder.encoded + "/index.html\n";
            EXPECT_TRUE(fs::exists(path + "/index.html")) << path;
        }
    }
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, out);

    result = Cli({"--tree", "--quiet", root});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
}

// What a run tells beside the galleries: pictures of other kinds it left out, once for the
// run and naming the folder when they are all in one; how many thumbnails an update made and
// found up to date. --quiet leaves all of it out.
TEST(CliTest, RunsSayWhatTheyLeftOutAndWhatAnUpdateDid) {
    pqtest::TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    const std::string phone = root + "/phone", camera = root + "/camera";
    fs::create_directories(phone);
    fs::create_directories(camera);
    for (const std::string& folder : {phone, camera}) {
        pqtest::WriteFile(folder + "/a.jpg", pqtest::GradientJpeg(16, 16));
        pqtest::WriteFile(folder + "/b.jpg", pqtest::GradientJpeg(16, 16));
    }
    for (const char* name :
         {"IMG_1.HEIC", "IMG_2.heic", "shot.png", ".hidden.png", "notes.txt", "thumb_old.png"}) {
        pqtest::WriteFile(phone + "/" + name, "x");
    }
    pqtest::WriteFile(camera + "/DSC_1.NEF", "x");
    const std::string kinds = " of other kinds left out";
    const std::string onlyJpg = ": only .jpg and .jpeg files go into a gallery\n";
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Row> rows = {
        {"one folder",
         {phone},
         "pixelquarry-cli: " + phone + ": 3 pictures" + kinds + " (.heic, .png)" + onlyJpg},
        {"a tree, once for the run",
         {"--tree", root},
         "pixelquarry-cli: 4 pictures" + kinds + " in 2 folders (.heic, .nef, .png)" + onlyJpg},
        {"one picture",
         {camera},
         "pixelquarry-cli: " + camera + ": 1 picture" + kinds + " (.nef)" + onlyJpg},
        {"an update that made nothing",
         {"--update", camera},
         "pixelquarry-cli: " + camera + ": 1 picture" + kinds + " (.nef)" + onlyJpg +
             "pixelquarry-cli: 0 thumbnails made, 2 up to date\n"},
        {"quiet", {"--quiet", "--update", "--tree", root}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const pqtest::ProcessResult result = Cli(row.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, row.err);
    }
    // An update after a photograph changed: one made, one up to date.
    fs::remove(camera + "/thumb_b.jpg");
    const pqtest::ProcessResult result = Cli({"--update", camera});
    EXPECT_TRUE(result.err.ends_with("pixelquarry-cli: 1 thumbnail made, 1 up to date\n"))
        << result.err;
}

TEST(CliTest, SettingsReachThePagesAndNothingIsDrawnWithoutATerminal) {
    pqtest::TempFolder folder;
    pqtest::WriteFile(folder / "thumb_a.jpg", "x");
    pqtest::WriteFile(folder / "pixelquarry.jpg", "x");
    fs::current_path(folder.path());
    pqtest::ProcessResult result = Cli({"--width=50", "--layout=right", "--alink", "#123", "."});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "file://" + fs::canonical(folder.path()).string() + "/index.html\n");
    const std::string index = pqtest::ReadFile(folder / "index.html");
    EXPECT_NE(index.find("<FRAMESET COLS='*,70' FRAMEBORDER='NO' BORDER='0'>"), std::string::npos)
        << index;
    // The colour given with its '#' is written with one.
    EXPECT_NE(pqtest::ReadFile(folder / "thumbs.html").find(" ALINK='#123'\r\n"),
              std::string::npos);
    fs::current_path("/");
}

TEST(TerminalProgressTest, DrawsTheGaugePercentageAndWipesTheLine) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    pqcli::TerminalProgress bar(out, 60);
    bar.Show("Processing /p");
    bar.SetMaxValue(3);
    bar.AddProgress(1);
    bar.AddProgress(1);
    bar.AddProgress(5);   // held at the maximum
    bar.AddProgress(-3);  // the run sets the display back just before it hides it
    bar.Hide();
    bar.Show("Processing /q");
    bar.AddProgress(1);
    std::rewind(out);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    // Every drawing, in order: the gauge only goes forward within a folder, and no "0%" is
    // flashed between its 100 % and the wipe.
    std::vector<std::string> drawn;
    const std::string wipe = "\r\033[K";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(wipe, at + wipe.size());
        drawn.push_back(text.substr(at + wipe.size(), next - at - wipe.size()));
        at = next;
    }
    const std::vector<std::string> expected = {
        "Processing /p [....................]   0%", "Processing /p [....................]   0%",
        "Processing /p [######..............]  33%", "Processing /p [#############.......]  66%",
        "Processing /p [####################] 100%", "",
        "Processing /q [....................]   0%", "Processing /q [######..............]  33%"};
    EXPECT_EQ(drawn, expected);
}

}  // namespace
