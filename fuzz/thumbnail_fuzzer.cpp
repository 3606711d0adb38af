// Fuzzes the way from a photo's bytes to its thumbnail's bytes, as a folder run takes it.
//
// One coder lives across all inputs, as one worker's coder lives across the photos of a run,
// so that anything one photo leaves behind meets the next one. Each input must give either a
// failure with a message or a thumbnail that libjpeg decodes without a warning at exactly the
// asked size, and the same result as a fresh coder gives: a thumbnail never depends on the
// photos before it. The sanitizers (libjpeg is built with them too) catch the rest.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>

#include "jpeg/JpegErrorTrap.h"
#include "jpeg/Thumbnail.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "thumbnail_fuzzer: %s %s\n", what, detail.c_str());
    std::abort();
}

struct Outcome {
    bool made = false;
    std::string failure;                   // the message when not made
    std::vector<unsigned char> thumbnail;  // the bytes when made
};

Outcome Make(pq::ThumbnailCoder& coder, const std::uint8_t* data, std::size_t size, int width,
             int height) {
    Outcome outcome;
    try {
        const auto bytes = coder.MakeThumbnailBytes(data, size, {width, height});
        outcome.thumbnail.assign(bytes.begin(), bytes.end());
        outcome.made = true;
    } catch (const pq::Failure& failure) {
        outcome.failure = failure.what();
        if (outcome.failure.empty()) Fail("a failure without a message");
    }
    return outcome;
}

// Decoding the thumbnail the way its consumers do. Any error or warning is a finding.
struct Checked {
    int warnings = 0;
    int width = 0;
    int height = 0;
    int components = 0;
};

void CountWarning(j_common_ptr cinfo, int level) {
    if (level < 0) ++static_cast<Checked*>(cinfo->client_data)->warnings;
}

int GuardedDecode(jpeg_decompress_struct* cinfo, pq::JpegErrorTrap* trap, const unsigned char* data,
                  std::size_t size, unsigned char* row) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_decompress(cinfo);
    return pq::kJpegOk;
}

Checked DecodeThumbnail(const std::vector<unsigned char>& jpeg) {
    Checked checked;
    pq::JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = pq::InstallErrorTrap(trap);
    trap.manager.emit_message = CountWarning;
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = &checked;
    static std::vector<unsigned char> row(65500 * 3);  // libjpeg decodes no wider row
    const int code = GuardedDecode(&cinfo, &trap, jpeg.data(), jpeg.size(), row.data());
    checked.width = static_cast<int>(cinfo.image_width);
    checked.height = static_cast<int>(cinfo.image_height);
    checked.components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    if (code != pq::kJpegOk)
        Fail("the thumbnail does not decode: libjpeg code", std::to_string(code));
    return checked;
}

// Photos of more pixels than this (256 x 256) are left out, as libjpeg-turbo's own fuzzers do: the
// decoder's limits for large photos are tested in the test suite, and a fuzzer that spends
// its seconds on photos that claim millions of pixels tries few inputs.
constexpr std::uint64_t kMostFuzzedPixels = 1 << 16;

int GuardedSize(jpeg_decompress_struct* cinfo, pq::JpegErrorTrap* trap, const unsigned char* data,
                std::size_t size) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    return pq::kJpegOk;
}

// Whether the photo claims more pixels than are fuzzed; a header that cannot be read is
// fuzzed, for its failure.
bool TooLargeToFuzz(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return false;
    pq::JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = pq::InstallErrorTrap(trap);
    jpeg_create_decompress(&cinfo);
    const bool read = GuardedSize(&cinfo, &trap, data, size) == pq::kJpegOk;
    const std::uint64_t pixels = static_cast<std::uint64_t>(cinfo.image_width) *
                                 static_cast<std::uint64_t>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return read && pixels > kMostFuzzedPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (TooLargeToFuzz(data, size)) return -1;  // not kept in the corpus
    // The photo is the whole input, so that real photos are good seeds; the thumbnail size
    // follows from the input's length: the usual square, one pixel, a stretch, and nothing.
    static const int kSizes[][2] = {{90, 90}, {1, 1}, {7, 130}, {0, 40}};
    const int width = kSizes[size % 4][0];
    const int height = kSizes[size % 4][1];

    static pq::ThumbnailCoder* const longLived = new pq::ThumbnailCoder;
    const Outcome inRun = Make(*longLived, data, size, width, height);
    pq::ThumbnailCoder fresh;
    const Outcome alone = Make(fresh, data, size, width, height);
    if (inRun.made != alone.made || inRun.failure != alone.failure) {
        Fail("the coder of a run and a fresh coder disagree:",
             (inRun.made ? "thumbnail" : inRun.failure) + " / " +
                 (alone.made ? "thumbnail" : alone.failure));
    }
    if (!inRun.made) return 0;
    if (inRun.thumbnail != alone.thumbnail) Fail("a thumbnail depends on the photos before it");

    if (width <= 0 || height <= 0) {
        if (!inRun.thumbnail.empty()) Fail("a thumbnail of no pixels has bytes");
        return 0;
    }
    const Checked checked = DecodeThumbnail(inRun.thumbnail);
    if (checked.warnings != 0) Fail("the thumbnail decodes with warnings");
    if (checked.width != width || checked.height != height || checked.components != 3) {
        Fail("the thumbnail has the wrong size or components",
             std::to_string(checked.width) + "x" + std::to_string(checked.height) + "x" +
                 std::to_string(checked.components));
    }
    return 0;
}
