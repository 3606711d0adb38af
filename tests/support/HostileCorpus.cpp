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

std::string Jpeg(int libraryCode) {
    return pq::JpegError(pq::ShownJpegErrorCode(libraryCode)).what();
}

}  // namespace

std::vector<HostileCase> HostileCorpus() {
    const std::string thumbnail;
    return {
        {"empty.jpg", Jpeg(JERR_INPUT_EMPTY)},
        {"png-named.jpg", Jpeg(JERR_NO_SOI)},
        {"html-named.jpg", Jpeg(JERR_NO_SOI)},
        {"cut-before-scan.jpg", Jpeg(JERR_SOF_NO_SOS)},
        {"cut-in-scan.jpg", thumbnail},
        {"height-0.jpg", Jpeg(JERR_EMPTY_IMAGE)},
        {"65535x65535.jpg", Jpeg(JERR_IMAGE_TOO_BIG)},
        {"65500x65500-baseline.jpg", thumbnail, false, true},
        {"65500x65500-progressive.jpg", pq::DecoderMemoryLimit().what()},
        {"20000x20000-progressive.jpg", pq::DecoderMemoryLimit().what()},
        {"12-bit.jpg", Jpeg(JERR_BAD_PRECISION)},
        {"arithmetic.jpg", thumbnail},
        {"cmyk.jpg", thumbnail},
        {"ycck.jpg", thumbnail},
        {"restarts-damaged.jpg", thumbnail},
        {"scans-100.jpg", thumbnail},
        {"scans-101.jpg", pq::TooManyScans().what()},
        {"scans-2050.jpg", pq::TooManyScans().what()},
        {"uaf-1-grey.jpg", thumbnail},
        {"uaf-2-taller-colour.jpg", thumbnail},
        {"progressive.jpg", thumbnail},
        {"baseline.jpg", thumbnail},
        {"app-segments-80000.jpg", thumbnail, true},
        {"huge-sparse.jpg", pq::PhotoFileTooLarge("huge-sparse.jpg").what(), true},
    };
}

std::filesystem::path HostileCorpusFolder() { return PIXELQUARRY_HOSTILE_CORPUS; }

void MakeBigHostileFiles(const std::filesystem::path& folder) {
    const ProcessResult made = RunProcess(
        "/usr/bin/env",
        {"python3", (HostileCorpusFolder() / "make.py").string(), "--big", folder.string()});
    if (made.exitCode != 0) throw std::runtime_error("make.py --big failed: " + made.err);
}

}  // namespace pqtest
