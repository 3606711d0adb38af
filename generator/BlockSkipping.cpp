#include "BlockSkipping.h"

// clang-format off
#include <jerror.h>
#include <jpegint.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pq {

// The layout of libjpeg's internal objects that the wrappers rely on was read from the 2.1
// series; any other release decodes every block.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2001000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 2002000
constexpr bool kWrittenForThisLibjpeg = true;
#else
constexpr bool kWrittenForThisLibjpeg = false;
#endif

using DecodeMcu = boolean (*)(j_decompress_ptr, JBLOCKROW*);

struct BlockSkipping::State {
    jpeg_decompress_struct* cinfo = nullptr;
    DecodeMcu decodeMcu = nullptr;
    inverse_DCT_method_ptr inverseDct[MAX_COMPONENTS] = {};
    std::vector<unsigned char> needed;  // per MCU column of the scan
    JDIMENSION mcusPerRow = 0;
    JDIMENSION nextMcu = 0;  // the MCU column decode_mcu is called for next
    bool spoil = false;
};

namespace {

// The decompression whose wrappers are installed on this thread. libjpeg's method pointers
// carry no context of their own, and a thread decodes one photo at a time.
thread_local BlockSkipping::State* tInstalled = nullptr;
std::atomic<bool> gSpoil{false};

BlockSkipping::State& InstalledFor(j_decompress_ptr cinfo) {
    BlockSkipping::State* state = tInstalled;
    if (state == nullptr || state->cinfo != cinfo) std::abort();  // cannot happen: see Install
    return *state;
}

// libjpeg calls decode_mcu once per MCU, left to right and row after row, also when it skips
// rows (then with no buffer): the calls count the MCU columns.
boolean DecodeNeededMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
    BlockSkipping::State& state = InstalledFor(cinfo);
    const JDIMENSION column = state.nextMcu;
    if (++state.nextMcu == state.mcusPerRow) state.nextMcu = 0;
    return state.decodeMcu(cinfo, state.needed[column] ? blocks : nullptr);
}

// A block's output column says which MCU column it belongs to.
void InverseDctOfNeededBlock(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR block,
                             JSAMPARRAY output, JDIMENSION outputColumn) {
    BlockSkipping::State& state = InstalledFor(cinfo);
    const JDIMENSION mcu = outputColumn / static_cast<JDIMENSION>(component->MCU_sample_width);
    if (mcu < state.needed.size() && !state.needed[mcu]) {
        // Upsampling and colour conversion still pass over the block's samples (and look
        // tables up with them): a flat grey, far cheaper than the transform, keeps them from
        // reading memory that was never written.
        const auto side = static_cast<std::size_t>(component->DCT_scaled_size);
        for (std::size_t row = 0; row < side; ++row) {
            std::memset(output[row] + outputColumn, CENTERJSAMPLE, side);
        }
        return;
    }
    state.inverseDct[component->component_index](cinfo, component, block, output, outputColumn);
    if (state.spoil) output[0][outputColumn] ^= 1;
}

bool WrittenFor(const jpeg_decompress_struct& cinfo, bool dithered) {
    return kWrittenForThisLibjpeg && !dithered && !cinfo.arith_code &&
           !cinfo.inputctl->has_multiple_scans && cinfo.comps_in_scan == cinfo.num_components &&
           cinfo.comps_in_scan >= 1 && cinfo.MCUs_per_row > 0 && cinfo.entropy != nullptr &&
           cinfo.idct != nullptr && cinfo.entropy->decode_mcu != nullptr;
}

// The self-test: a photo made here, decoded with and without skipping, must give the same
// pixels in every sampled column of every row, also after a skip of whole rows.

constexpr int kTestWidth = 203, kTestHeight = 77;

int GuardedEncode(jpeg_compress_struct* cinfo, JpegErrorTrap* trap, unsigned char** out,
                  unsigned long* size, const unsigned char* pixels) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, out, size);
    cinfo->image_width = kTestWidth;
    cinfo->image_height = kTestHeight;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 85, TRUE);
    cinfo->restart_interval = 5;  // restarts reset what decode_mcu keeps between MCUs
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) + cinfo->next_scanline * kTestWidth * 3;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return kJpegOk;
}

// Decodes the photo as the thumbnail decoder does (rows 0 to 15, a skip of 16 rows, the rest)
// and keeps the sampled columns of the rows read.
int GuardedDecode(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, const unsigned char* jpeg,
                  unsigned long size, BlockSkipping* skipping, const std::vector<int>* columns,
                  unsigned char* row, unsigned char* kept) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, jpeg, size);
    jpeg_read_header(cinfo, TRUE);
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (skipping != nullptr && !skipping->Install(cinfo, *columns, false)) return -2;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (cinfo->output_scanline == 16) jpeg_skip_scanlines(cinfo, 16);
        const JDIMENSION y = cinfo->output_scanline;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(cinfo, rows, 1);
        for (std::size_t i = 0; i < columns->size(); ++i) {
            std::memcpy(kept + (y * columns->size() + i) * 3, row + (*columns)[i] * 3, 3);
        }
    }
    jpeg_finish_decompress(cinfo);
    return kJpegOk;
}

// Decodes with or without skipping; false when libjpeg failed.
bool DecodeTestPhoto(const unsigned char* jpeg, unsigned long size, bool skip,
                     const std::vector<int>& columns, std::vector<unsigned char>& kept) {
    std::vector<unsigned char> row(kTestWidth * 3);
    kept.assign(static_cast<std::size_t>(kTestHeight) * columns.size() * 3, 0);
    JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = InstallErrorTrap(trap);
    BlockSkipping skipping;
    const int code = GuardedDecode(&cinfo, &trap, jpeg, size, skip ? &skipping : nullptr, &columns,
                                   row.data(), kept.data());
    jpeg_destroy_decompress(&cinfo);
    return code == kJpegOk;
}

bool SelfTest() {
    // Shading, edges and noise, so that every block differs from its neighbours.
    std::vector<unsigned char> pixels(kTestWidth * kTestHeight * 3);
    unsigned noise = 12345;
    for (int y = 0; y < kTestHeight; ++y) {
        for (int x = 0; x < kTestWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            unsigned char* p = &pixels[(y * kTestWidth + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / kTestWidth ^ ((noise >> 16) & 31));
            p[1] = static_cast<unsigned char>((y * 7 + (x / 13) * 40) & 255);
            p[2] =
                static_cast<unsigned char>(((x + y) % 29 < 14 ? 220 : 30) + ((noise >> 24) & 15));
        }
    }
    JpegErrorTrap trap;
    jpeg_compress_struct encoder;
    std::memset(&encoder, 0, sizeof encoder);
    encoder.err = InstallErrorTrap(trap);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool encoded = GuardedEncode(&encoder, &trap, &jpeg, &size, pixels.data()) == kJpegOk;
    jpeg_destroy_compress(&encoder);
    // Columns at block and MCU edges and inside, far apart, so that most MCUs are skipped.
    const std::vector<int> columns = {0, 15, 16, 17, 47, 95, 96, 150, 202};
    std::vector<unsigned char> plain, skipped;
    const bool same = encoded && DecodeTestPhoto(jpeg, size, false, columns, plain) &&
                      DecodeTestPhoto(jpeg, size, true, columns, skipped) && plain == skipped;
    std::free(jpeg);
    return same;
}

std::once_flag gSelfTestOnce;
std::atomic<bool> gAvailable{false};
std::atomic<bool> gTesting{false};  // the self-test itself is running

}  // namespace

BlockSkipping::BlockSkipping() = default;

BlockSkipping::~BlockSkipping() {
    if (state_ && tInstalled == state_.get()) tInstalled = nullptr;
}

bool BlockSkipping::Available() {
    if (!kWrittenForThisLibjpeg) return false;
    std::call_once(gSelfTestOnce, [] {
        gTesting = true;
        gAvailable = SelfTest();
        gTesting = false;
    });
    return gAvailable;
}

bool BlockSkipping::Install(jpeg_decompress_struct* cinfo, const std::vector<int>& columns,
                            bool dithered) {
    if (!gTesting && !Available()) return false;
    if (tInstalled != nullptr || !WrittenFor(*cinfo, dithered)) return false;
    state_ = std::make_unique<State>();
    State& state = *state_;
    state.cinfo = cinfo;
    state.mcusPerRow = cinfo->MCUs_per_row;
    state.needed.assign(state.mcusPerRow, 0);
    const jpeg_component_info* first = cinfo->cur_comp_info[0];
    // Photograph columns per MCU column: the first component's samples per MCU, scaled to
    // the full resolution.
    const long mcuWidth = static_cast<long>(first->MCU_sample_width) * cinfo->max_h_samp_factor /
                          first->h_samp_factor;
    // Smooth upsampling of a component stored at 1/n of the width gives a pixel the mean of
    // its own sample and the next one on its side; the pixels of an MCU's first or last
    // sample reach into the neighbouring MCU.
    long edge = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        if (component->h_samp_factor < cinfo->max_h_samp_factor) {
            edge = std::max<long>(edge, cinfo->max_h_samp_factor / component->h_samp_factor);
        }
    }
    const long lastMcu = static_cast<long>(state.mcusPerRow) - 1;
    for (int column : columns) {
        const long mcu = std::min<long>(column / mcuWidth, lastMcu);
        const long within = column % mcuWidth;
        state.needed[static_cast<std::size_t>(mcu)] = 1;
        if (within < edge && mcu > 0) state.needed[static_cast<std::size_t>(mcu - 1)] = 1;
        if (within >= mcuWidth - edge && mcu < lastMcu) {
            state.needed[static_cast<std::size_t>(mcu + 1)] = 1;
        }
    }
    state.spoil = gSpoil;
    state.decodeMcu = cinfo->entropy->decode_mcu;
    cinfo->entropy->decode_mcu = DecodeNeededMcu;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        state.inverseDct[ci] = cinfo->idct->inverse_DCT[ci];
        cinfo->idct->inverse_DCT[ci] = InverseDctOfNeededBlock;
    }
    tInstalled = &state;
    return true;
}

void BlockSkipping::SpoilForTesting(bool spoil) { gSpoil = spoil; }

void BlockSkipping::ResetSelfTestForTesting() {
    Available();  // the first self-test has run
    gTesting = true;
    gAvailable = kWrittenForThisLibjpeg && SelfTest();
    gTesting = false;
}

}  // namespace pq
