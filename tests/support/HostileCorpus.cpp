/*
 * Pairs the name of each test photo with the outcome expected of it, and generates the big files
 * on demand. Expected failures are taken from the program's own failure types, while the reasons
 * and damage notes are spelled out as literal text, so a change of wording there has to be
 * repeated here. Rows marked as made at test time need MakeBigHostileFiles to have filled a folder
 * first. The C header cstdio comes before jpeglib.h because the latter uses FILE and size_t
 * without declaring them.
 */
#include "HostileCorpus.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <stdexcept>

#include <pixelquarry/Failure.h>

#include "RunProcess.h"
#include "jpeg/JpegErrorTrap.h"

namespace pqtest {
namespace {

// Rows name libjpeg's own constants; the code is mapped by ShownJpegErrorCode before the expected
// text is built from it.
std::string Jpeg(int libraryCode) {
    return pq::JpegError(pq::ShownJpegErrorCode(libraryCode)).what();
}

std::string EndsEarly() {
    return "ends early: Premature end of JPEG file; its thumbnail shows the part that is there";
}

// The warning must match libjpeg's formatted message exactly, numbers included, as in "found
// marker 0xd6 instead of RST2".
std::string Damaged(const std::string& warning) {
    return "is damaged: " + warning + "; its thumbnail shows what could be read";
}

}  // namespace

std::vector<HostileCase> HostileCorpus() {
    const std::string thumbnail;
    // Fields are filled by position: file, failure, reason, madeAtTestTime, slow, damage. A row
    // that sets a later field has to spell out the ones before it, hence the {} and false entries
    // ahead of a damage text.
    return {
        {"empty.jpg", Jpeg(JERR_INPUT_EMPTY), "Empty input file"},
        {"png-named.jpg", Jpeg(JERR_NO_SOI), "Not a JPEG file: starts with 0x89 0x50"},
        {"html-named.jpg", Jpeg(JERR_NO_SOI), "Not a JPEG file: starts with 0x3c 0x21"},
        {"cut-before-scan.jpg", Jpeg(JERR_SOF_NO_SOS),
         "Invalid JPEG file structure: missing SOS marker"},
        {"cut-in-scan.jpg", thumbnail, {}, false, false, EndsEarly()},
        {"height-0.jpg", Jpeg(JERR_EMPTY_IMAGE), "Empty JPEG image (DNL not supported)"},
        {"65535x65535.jpg", Jpeg(JERR_IMAGE_TOO_BIG),
         "Maximum supported image dimension is 65500 pixels"},
        // Its scan holds the data of a few rows only.
        {"65500x65500-baseline.jpg",
         thumbnail,
         {},
         false,
         true,
         Damaged("Corrupt JPEG data: premature end of data segment")},
        {"65500x65500-progressive.jpg", pq::DecoderMemoryLimit().what()},
        {"20000x20000-progressive.jpg", pq::DecoderMemoryLimit().what()},
        {"12-bit.jpg", Jpeg(JERR_BAD_PRECISION), "12-bit JPEG is not supported"},
        {"lossless.jpg", Jpeg(JERR_SOF_UNSUPPORTED),
         "Lossless JPEG is not supported (SOF type 0xc3)"},
        // libjpeg-turbo numbers this fault as classic libjpeg numbered "not a JPEG file"; the
        // reason tells the two apart.
        {"no-quantisation-table.jpg", Jpeg(JERR_NO_QUANT_TABLE),
         "Quantization table 0x00 was not defined"},
        {"arithmetic.jpg", thumbnail},
        {"cmyk.jpg", thumbnail},
        {"ycck.jpg", thumbnail},
        {"restarts-damaged.jpg",
         thumbnail,
         {},
         false,
         false,
         Damaged("Corrupt JPEG data: found marker 0xd6 instead of RST2")},
        {"scans-100.jpg", thumbnail},
        {"scans-101.jpg", pq::TooManyScans().what()},
        {"scans-2050.jpg", pq::TooManyScans().what()},
        {"uaf-1-grey.jpg", thumbnail},
        {"uaf-2-taller-colour.jpg", thumbnail},
        {"progressive.jpg", thumbnail},
        {"baseline.jpg", thumbnail},
        {"app-segments-80000.jpg", thumbnail, {}, true},
        {"huge-sparse.jpg", pq::PhotoFileTooLarge("huge-sparse.jpg").what(), {}, true},
    };
}

std::filesystem::path HostileCorpusFolder() { return PIXELQUARRY_HOSTILE_CORPUS; }

void MakeBigHostileFiles(const std::filesystem::path& folder) {
    // Going through env finds python3 on the PATH, since RunProcess uses no shell.
    const ProcessResult made = RunProcess(
        "/usr/bin/env",
        {"python3", (HostileCorpusFolder() / "make.py").string(), "--big", folder.string()});
    // This also catches the -1 of a process that did not exit normally.
    if (made.exitCode != 0) throw std::runtime_error("make.py --big failed: " + made.err);
}

}  // namespace pqtest
