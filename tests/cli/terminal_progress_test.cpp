/*
 * Checks the one-line progress display, first as a pure function and then as the real program
 * draws it. The first two tests call ProgressLine directly: one sweeps widths, captions and
 * percentages for general rules, the other compares exact lines. The last two run the program with
 * its stderr on a terminal of a set width and split what it wrote at each wipe sequence, so that
 * every piece is one drawing or an empty, wiped line. A line may fill at most width - 1 columns,
 * and the tests count bytes for this.
 */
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
    // The lead byte gives the length, and each byte after it must look like 10xxxxxx. For E6 97 A5
    // the lead E6 gives 3, and 97 and A5 both pass the mask, so i moves on by 3.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
        // Length 0 is a continuation byte with no lead, as when a character lost its beginning; it
        // would also keep i from moving. The second condition catches a character that lost its
        // end.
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
    // C2 9B is U+009B, the single-character form of ESC [. Both its bytes are above 0x7F, so the
    // loop above does not see it.
    return text.find("\xc2\x9b") != std::string::npos;
}

// Shared by the sweep and by the real runs. Width 1 leaves room for no character at all, and 300
// is wide enough for a whole path.
const std::vector<int> kWidths = {1, 2, 10, 26, 27, 28, 29, 30, 31, 32, 80, 300};

TEST(ProgressLineTest, FitsEveryWidthWithoutControlsOrCutCharacters) {
    // The accented and Japanese names put characters of two and three bytes where a cut may fall.
    // The last text mixes in control characters and is longer than even the widest line.
    const std::vector<std::string> texts = {
        "",
        "Processing /p",
        "Processing /home/ann/Pictures/2024/Summer holiday in the mountains/day 3",
        "Processing /photos/\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f/Z\xc3\xbcrich "
        "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f",
        "Processing /tmp/a\nb\033[2J\rc\x7f\xc2\x9b" + std::string(300, 'x'),
    };
    for (int width : kWidths) {
        for (const std::string& text : texts) {
            for (const std::string prefix : {"", "folder 12 of 40: "})
                for (int percent : {0, 45, 100}) {
                    SCOPED_TRACE(testing::Message()
                                 << "width " << width << ", " << percent << "%, prefix '" << prefix
                                 << "', text " << testing::PrintToString(text));
                    const std::string line = pqcli::ProgressLine(prefix, text, percent, width);
                    // Bytes, not cells: no character takes more cells than it has bytes.
                    EXPECT_LE(line.size(), static_cast<std::size_t>(std::max(width - 1, 0)));
                    EXPECT_FALSE(HasControlBytes(line));
                    EXPECT_TRUE(IsWholeUtf8(line));
                    const std::string figure = std::to_string(percent) + "%";
                    // A figure that does not fit is not asked for: "45%" needs a width of at least
                    // 4, and width 1 leaves no room for even "0%".
                    if (static_cast<std::size_t>(width - 1) >= figure.size()) {
                        // Must stop the test here, since the subtraction in the next line would
                        // wrap round on a shorter line.
                        ASSERT_GE(line.size(), figure.size());
                        EXPECT_EQ(line.substr(line.size() - figure.size()), figure);
                    }
                }
        }
    }
}

// On a narrow terminal the caption is shortened in its middle, keeping its beginning and the
// folder's own name, while "folder k of n" and the percentage stay whole; then the bar narrows
// and goes, then the caption, then the count.
TEST(ProgressLineTest, TheCaptionLosesItsMiddleThenTheBarNarrowsAndGoes) {
    struct Row {
        const char* name;
        std::string prefix;
        std::string text;
        int percent;
        int width;
        std::string line;
    };
    const std::string day3 = "Processing /home/ann/Pictures/day 3";
    const std::string count = "folder 12 of 40: ";
    // Four characters of three bytes each. At width 26 the expected line takes 8 bytes for
    // "Proc.../", 12 for the name and 5 for the figure: 25, the most allowed, though it covers
    // fewer cells.
    const std::string japanese =
        "Processing /photos/\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f";
    // Most of the expected lines can be checked by adding up. At width 50, "Processing /.../day 3"
    // takes 21, the bar with its space and brackets 23 and the padded figure 5, which makes 49.
    // The full bar has 20 marks, so 45% fills 9 of them. When only the count and the figure are
    // left, the figure loses its padding. A control character turns into one "?", even U+009B with
    // its two bytes.
    const std::vector<Row> rows = {
        {"wide", "", "Processing /p", 45, 80, "Processing /p [#########...........]  45%"},
        {"long text, wide", "", day3, 100, 80,
         "Processing /home/ann/Pictures/day 3 [####################] 100%"},
        {"long text cut in the middle", "", day3, 50, 50,
         "Processing /.../day 3 [##########..........]  50%"},
        {"80 columns, a deep folder", "folder 3 of 12: ",
         "Processing /home/ann/Pictures/2024/Summer holiday in the mountains/day 3", 20, 80,
         "folder 3 of 12: Processing /home/ann/Pictu.../day 3 [####................]  20%"},
        {"with the count", count, day3, 5, 60,
         "folder 12 of 40: Proce.../day 3 [#...................]   5%"},
        {"narrower bar", "", day3, 100, 30, "P.../day 3 [###########] 100%"},
        {"no bar", count, day3, 7, 32, "folder 12 of 40: .../day 3   7%"},
        {"count and figure only", count, day3, 45, 22, "folder 12 of 40: 45%"},
        // Too narrow for "..." and the name, wide enough for the name: nothing of it is cut.
        {"40 columns, the name alone",
         "folder 3 of 12: ", "Processing /home/ann/Pictures/2023-12 Christmas", 45, 40,
         "folder 3 of 12: 2023-12 Christmas  45%"},
        {"figure only", "", day3, 45, 10, "45%"},
        {"nothing", "", day3, 45, 3, ""},
        {"one column", "", "Processing /p", 0, 1, ""},
        {"the name before the bar, no character cut", "", japanese, 45, 26,
         "Proc.../\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe5\xa4\x8f  45%"},
        {"a long own name keeps its end", "",
         "Processing /photos/Summer holiday in the mountains with everyone", 45, 40,
         "... in the mountains with everyone  45%"},
        {"controls shown as ?", "", "Processing /a\nb\033[2J\xc2\x9b", 0, 80,
         "Processing /a?b?[2J? [....................]   0%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pqcli::ProgressLine(row.prefix, row.text, row.percent, row.width), row.line);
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
        // Puts the program's stderr on a terminal this wide; the drawings are then read back from
        // result.err.
        options.terminalColumns = static_cast<unsigned short>(width);
        const pqtest::ProcessResult result =
            pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {folder.string()}, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::exists(folder / "thumbs.html"));
        // The folder is used again for the next width, so the page has to go for its presence to
        // prove that the next run wrote it.
        fs::remove(folder / "thumbs.html");

        const std::string wipe = "\r\033[K";
        // The loop below skips one wipe sequence at the start of each piece, so the output has to
        // begin with one.
        ASSERT_EQ(result.err.rfind(wipe, 0), 0u) << testing::PrintToString(result.err);
        int drawn = 0;
        for (std::size_t at = 0; at < result.err.size();) {
            const std::size_t next = result.err.find(wipe, at + wipe.size());
            // After the last wipe, next is npos and the length comes out huge; substr stops at the
            // end of the text, and at = npos then ends the loop.
            const std::string line = result.err.substr(at + wipe.size(), next - at - wipe.size());
            EXPECT_LE(line.size(), static_cast<std::size_t>(width - 1)) << line;
            if (!line.empty()) ++drawn;
            at = next;
        }
        // Of the widths listed, only 1 and 2 fall below this. They leave 0 and 1 columns, too few
        // for even "0%", so nothing need be drawn there.
        if (width >= 5) {
            EXPECT_GT(drawn, 0);
        }
        // The run ends on a wipe, which leaves the terminal line empty.
        EXPECT_EQ(result.err.substr(result.err.size() - wipe.size()), wipe);
    }
}

// The real program on an 80-column terminal, over folders whose paths are far longer than the
// line: every drawing keeps "folder k of n" and the percentage whole and names the folder, and
// within a folder the gauge never goes back (no "0%" after "100%" before the line is wiped).
TEST(TerminalProgressTest, OnEightyColumnsTheCountThePercentageAndTheNameStay) {
    pqtest::TempFolder base;
    const fs::path root = base / "a folder with a name long enough for any narrow terminal" /
                          "and another level below it, for good measure";
    const std::vector<std::string> names = {"first of the day", "second of the day"};
    // Three folders with photos, the root among them, which is where the "of 3" in the expected
    // counts comes from.
    for (const fs::path& folder : {root, root / names[0], root / names[1]}) {
        fs::create_directories(folder);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            pqtest::WriteFile(folder / name, pqtest::GradientJpeg(16, 12));
        }
    }
    pqtest::ProcessOptions options;
    options.terminalColumns = 80;
    const pqtest::ProcessResult result =
        pqtest::RunProcess(PIXELQUARRY_CLI_PATH, {"--tree", root.string()}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string wipe = "\r\033[K";
    std::string previousPrefix;
    int previousPercent = -1;
    int drawn = 0;
    // Starts at the first wipe, so any text before it is passed over. With no wipe at all the loop
    // does nothing, and the count of drawings at the end fails.
    for (std::size_t at = result.err.find(wipe); at != std::string::npos;) {
        const std::size_t next = result.err.find(wipe, at + wipe.size());
        const std::string line = result.err.substr(
            at + wipe.size(), next == std::string::npos ? next : next - at - wipe.size());
        at = next;
        if (line.empty()) {
            previousPrefix.clear();  // wiped: the next drawing may start again
            continue;
        }
        SCOPED_TRACE(line);
        ++drawn;
        EXPECT_LE(line.size(), 79u);
        // The first ": " ends the count; none of the folder names here contains one.
        const std::size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos);
        const std::string prefix = line.substr(0, colon + 2);
        EXPECT_TRUE(prefix == "folder 1 of 3: " || prefix == "folder 2 of 3: " ||
                    prefix == "folder 3 of 3: ");
        ASSERT_EQ(line.back(), '%');
        // The search starts just before the "%" and finds the space in front of the digits, so
        // padding does not matter. stoi then stops at the "%".
        const std::size_t figure = line.find_last_of(' ', line.size() - 2);
        const int percent = std::stoi(line.substr(figure + 1));
        // The " [" straight after the name shows that the name is uncut and that a bar is still
        // drawn. For the root, the count takes 15, the name 44, the figure 5 and the bar's space
        // and brackets 3: 67 of 79, so at most 12 are left for the bar's marks.
        EXPECT_TRUE(line.find("and another level below it, for good measure [") !=
                        std::string::npos ||
                    line.find("/" + names[0] + " [") != std::string::npos ||
                    line.find("/" + names[1] + " [") != std::string::npos)
            << "the folder's own name is kept";
        // Percentages are compared only between drawings of one folder with no wiped line between
        // them. The first drawing has nothing to compare with, because previousPrefix starts empty
        // and prefix never is.
        if (prefix == previousPrefix) {
            EXPECT_GE(percent, previousPercent) << "a step back";
        }
        previousPrefix = prefix;
        previousPercent = percent;
    }
    // Three drawings per folder on average, and proof that the checks in the loop ran.
    EXPECT_GE(drawn, 9);
}

}  // namespace
