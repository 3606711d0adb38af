#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TempFolder.h"
#include "TerminalProgress.h"
#include "TestJpeg.h"

namespace fs = std::filesystem;

namespace {

// True when `text` is whole UTF-8: no character cut in two.
bool IsWholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

bool HasControlBytes(const std::string& text) {
    for (unsigned char byte : text) {
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return text.find("\xc2\x9b") != std::string::npos;
}

const std::vector<int> kWidths = {1, 2, 10, 26, 27, 28, 29, 30, 31, 32, 80, 300};

TEST(ProgressLineTest, FitsEveryWidthWithoutControlsOrCutCharacters) {
    const std::vector<std::string> texts = {
        "",
        "Processing /p",
        "folder 12 of 40: Processing /home/ann/Pictures/2024/Summer holiday in the mountains/"
        "day 3",
        "Processing /photos/\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f/Z\xc3\xbcrich "
        "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f",
        "Processing /tmp/a\nb\033[2J\rc\x7f\xc2\x9b" + std::string(300, 'x'),
    };
    for (int width : kWidths) {
        for (const std::string& text : texts) {
            for (int percent : {0, 45, 100}) {
                SCOPED_TRACE(testing::Message() << "width " << width << ", " << percent
                                                << "%, text " << testing::PrintToString(text));
                const std::string line = pqcli::ProgressLine(text, percent, width);
                // Bytes, not cells: no character takes more cells than it has bytes.
                EXPECT_LE(line.size(), static_cast<std::size_t>(std::max(width - 1, 0)));
                EXPECT_FALSE(HasControlBytes(line));
                EXPECT_TRUE(IsWholeUtf8(line));
                const std::string figure = std::to_string(percent) + "%";
                if (static_cast<std::size_t>(width - 1) >= figure.size()) {
                    ASSERT_GE(line.size(), figure.size());
                    EXPECT_EQ(line.substr(line.size() - figure.size()), figure);
                }
            }
        }
    }
}

TEST(ProgressLineTest, TheTextLosesItsBeginningThenTheBarNarrowsAndGoes) {
    struct Row {
        const char* name;
        std::string text;
        int percent;
        int width;
        std::string line;
    };
    const std::string day3 = "Processing /home/ann/Pictures/day 3";
    const std::string japanese =
        "Processing /photos/\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f";
    const std::vector<Row> rows = {
        {"wide", "Processing /p", 45, 80, "Processing /p [#########...........] 45%"},
        {"long text, wide", day3, 100, 80,
         "Processing /home/ann/Pictures/day 3 [####################] 100%"},
        {"long text cut", day3, 50, 50, ".../ann/Pictures/day 3 [##########..........] 50%"},
        {"narrower bar", day3, 100, 30, "...day 3 [#############] 100%"},
        {"no bar", day3, 7, 16, "...res/day 3 7%"},
        {"figure only", day3, 45, 10, "45%"},
        {"nothing", day3, 45, 3, ""},
        {"one column", "Processing /p", 0, 1, ""},
        {"no character cut", japanese, 45, 26, "...\xe5\xa4\x8f [####......] 45%"},
        {"controls shown as ?", "Processing /a\nb\033[2J\xc2\x9b", 0, 80,
         "Processing /a?b?[2J? [....................] 0%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pqcli::ProgressLine(row.text, row.percent, row.width), row.line);
    }
}

// The real program with its stderr on a terminal of each width: the run ends normally, and
// every drawn line (each one begins with "\r\033[K") stays within the width.
TEST(TerminalProgressTest, TheCommandLineFitsItsLineToAnyTerminalWidth) {
    pqtest::TempFolder base;
    const fs::path folder = base / "a folder with a name long enough for any narrow terminal";
    fs::create_directory(folder);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        pqtest::WriteFile(folder / name, pqtest::GradientJpeg(16, 12));
    }
    for (int width : kWidths) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        pqtest::ProcessOptions options;
        options.terminalColumns = static_cast<unsigned short>(width);
        const pqtest::ProcessResult result =
            pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {folder.string()}, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::exists(folder / "thumbs.html"));
        fs::remove(folder / "thumbs.html");

        const std::string wipe = "\r\033[K";
        ASSERT_EQ(result.err.rfind(wipe, 0), 0u) << testing::PrintToString(result.err);
        int drawn = 0;
        for (std::size_t at = 0; at < result.err.size();) {
            const std::size_t next = result.err.find(wipe, at + wipe.size());
            const std::string line = result.err.substr(at + wipe.size(), next - at - wipe.size());
            EXPECT_LE(line.size(), static_cast<std::size_t>(width - 1)) << line;
            if (!line.empty()) ++drawn;
            at = next;
        }
        if (width >= 5) {
            EXPECT_GT(drawn, 0);
        }
        EXPECT_EQ(result.err.substr(result.err.size() - wipe.size()), wipe);
    }
}

}  // namespace
