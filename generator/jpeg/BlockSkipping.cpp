#include "jpeg/BlockSkipping.h"

// clang-format off
#include <jerror.h>
#include <jpegint.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdint>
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
    // Per component of the scan, whether a block column / block row holds a needed sample.
    std::vector<unsigned char> neededColumns[MAX_COMPS_IN_SCAN];
    std::vector<unsigned char> neededRows[MAX_COMPS_IN_SCAN];
    // Whether any component needs a block of an MCU column / iMCU row: most MCUs are skipped
    // whole, without looking at their blocks.
    std::vector<unsigned char> mcuColumnNeeded;
    std::vector<unsigned char> mcuRowNeeded;
    // Where each block of an MCU lies: its component in the scan and its place in the MCU.
    int blocksInMcu = 0;
    int blockComponent[D_MAX_BLOCKS_IN_MCU] = {};
    int blockX[D_MAX_BLOCKS_IN_MCU] = {};
    int blockY[D_MAX_BLOCKS_IN_MCU] = {};
    // The MCU decoded last: its buffer, and which of its blocks were stored.
    JBLOCKROW mcuBuffer = nullptr;
    bool stored[D_MAX_BLOCKS_IN_MCU] = {};
    JDIMENSION mcusPerRow = 0;
    JDIMENSION nextMcu = 0;  // the MCU column decode_mcu is called for next
    // A scan of one component has one block per MCU and v_samp_factor MCU rows per iMCU row;
    // the row of MCUs within its iMCU row is counted here.
    JDIMENSION iMcuRow = ~JDIMENSION{0};
    int mcuRow = 0;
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
// rows (then with no buffer): the calls count the MCU columns, and input_iMCU_row is the row.
// A block handed no buffer is decoded and dropped; the DC prediction goes on all the same.
boolean DecodeNeededMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks) {
    BlockSkipping::State& state = InstalledFor(cinfo);
    const JDIMENSION column = state.nextMcu;
    if (++state.nextMcu == state.mcusPerRow) state.nextMcu = 0;
    const JDIMENSION row = cinfo->input_iMCU_row;
    if (column == 0) {
        state.mcuRow = row == state.iMcuRow ? state.mcuRow + 1 : 0;
        state.iMcuRow = row;
    }
    const bool any = blocks != nullptr && state.mcuColumnNeeded[column] &&
                     row < state.mcuRowNeeded.size() && state.mcuRowNeeded[row];
    state.mcuBuffer = blocks != nullptr ? blocks[0] : nullptr;
    if (!any) {
        std::fill_n(state.stored, state.blocksInMcu, false);
        return state.decodeMcu(cinfo, nullptr);
    }
    JBLOCKROW kept[D_MAX_BLOCKS_IN_MCU];
    for (int b = 0; b < state.blocksInMcu; ++b) {
        const int ci = state.blockComponent[b];
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        const std::size_t x = column * static_cast<std::size_t>(component->MCU_width) +
                              static_cast<std::size_t>(state.blockX[b]);
        const std::size_t y =
            row * static_cast<std::size_t>(component->v_samp_factor) +
            static_cast<std::size_t>(state.mcuRow * component->MCU_height + state.blockY[b]);
        state.stored[b] = y < state.neededRows[ci].size() && state.neededColumns[ci][x] &&
                          state.neededRows[ci][y];
        kept[b] = state.stored[b] ? blocks[b] : nullptr;
    }
    return state.decodeMcu(cinfo, kept);
}

// libjpeg transforms the blocks of the MCU it decoded last, which lie one after another in
// its MCU buffer: a block's place there says whether it was stored.
void InverseDctOfNeededBlock(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR block,
                             JSAMPARRAY output, JDIMENSION outputColumn) {
    BlockSkipping::State& state = InstalledFor(cinfo);
    const std::ptrdiff_t b =
        state.mcuBuffer == nullptr ? -1 : reinterpret_cast<JBLOCKROW>(block) - state.mcuBuffer;
    if (b >= 0 && b < state.blocksInMcu && !state.stored[b]) {
        // Upsampling and colour conversion still pass over the block's samples (and look
        // tables up with them): a flat grey, far cheaper than the transform, keeps them from
        // reading memory that was never written.
        const auto side = static_cast<std::size_t>(component->DCT_scaled_size);
        if (side == DCTSIZE) {
            constexpr std::uint64_t kGrey = 0x0101010101010101ull * CENTERJSAMPLE;
            for (std::size_t row = 0; row < DCTSIZE; ++row) {
                std::memcpy(output[row] + outputColumn, &kGrey, sizeof kGrey);
            }
            return;
        }
        for (std::size_t row = 0; row < side; ++row) {
            std::memset(output[row] + outputColumn, CENTERJSAMPLE, side);
        }
        return;
    }
    state.inverseDct[component->component_index](cinfo, component, block, output, outputColumn);
    if (state.spoil) output[0][outputColumn] ^= 1;
}

// Marks the blocks along one side of a component that hold the samples `indices` (photograph
// rows or columns) are made from. `factor` of `largest` samples per pixel: a component stored
// at a lower resolution is upsampled smoothly from each sample and its neighbours.
std::vector<unsigned char> NeededBlocks(const std::vector<int>& indices, int factor, int largest,
                                        JDIMENSION samples, int blockSide, std::size_t blocks) {
    std::vector<unsigned char> needed(blocks, 0);
    const long last = static_cast<long>(samples) - 1;
    const long reach = factor < largest ? 1 : 0;
    for (int index : indices) {
        const long sample = static_cast<long>(index) * factor / largest;
        for (long s = std::max(0L, sample - reach); s <= std::min(last, sample + reach); ++s) {
            const auto block = static_cast<std::size_t>(s / blockSide);
            if (block < blocks) needed[block] = 1;
        }
    }
    return needed;
}

bool WrittenFor(const jpeg_decompress_struct& cinfo, bool dithered) {
    return kWrittenForThisLibjpeg && !dithered && !cinfo.arith_code &&
           !cinfo.inputctl->has_multiple_scans && cinfo.comps_in_scan == cinfo.num_components &&
           cinfo.comps_in_scan >= 1 && cinfo.MCUs_per_row > 0 && cinfo.entropy != nullptr &&
           cinfo.idct != nullptr && cinfo.entropy->decode_mcu != nullptr;
}

// The self-test: a photo made here, decoded with and without skipping, must give the same
// pixels in every sampled column of every sampled row, also after a skip of whole rows.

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
// and keeps the sampled columns of the sampled rows.
struct TestSample {
    std::vector<int> rows, columns;
};

int GuardedDecode(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, const unsigned char* jpeg,
                  unsigned long size, BlockSkipping* skipping, const TestSample* sample,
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
    if (skipping != nullptr && !skipping->Install(cinfo, sample->rows, sample->columns, false)) {
        return -2;
    }
    const std::size_t width = sample->columns.size();
    std::size_t keptRows = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        if (cinfo->output_scanline == 16) jpeg_skip_scanlines(cinfo, 16);
        const auto y = static_cast<int>(cinfo->output_scanline);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(cinfo, rows, 1);
        if (std::find(sample->rows.begin(), sample->rows.end(), y) == sample->rows.end()) continue;
        for (std::size_t i = 0; i < width; ++i) {
            std::memcpy(kept + (keptRows * width + i) * 3, row + sample->columns[i] * 3, 3);
        }
        ++keptRows;
    }
    jpeg_finish_decompress(cinfo);
    return kJpegOk;
}

// Decodes with or without skipping; false when libjpeg failed.
bool DecodeTestPhoto(const unsigned char* jpeg, unsigned long size, bool skip,
                     const TestSample& sample, std::vector<unsigned char>& kept) {
    std::vector<unsigned char> row(kTestWidth * 3);
    kept.assign(sample.rows.size() * sample.columns.size() * 3, 0);
    JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = InstallErrorTrap(trap);
    BlockSkipping skipping;
    const int code = GuardedDecode(&cinfo, &trap, jpeg, size, skip ? &skipping : nullptr, &sample,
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
    // Rows and columns at block and MCU edges and inside, far apart, so that most blocks are
    // skipped; the skipped rows 16 to 31 are not sampled.
    const TestSample sample = {{0, 7, 8, 15, 32, 47, 48, 60, 76},
                               {0, 15, 16, 17, 47, 95, 96, 150, 202}};
    std::vector<unsigned char> plain, skipped;
    const bool same = encoded && DecodeTestPhoto(jpeg, size, false, sample, plain) &&
                      DecodeTestPhoto(jpeg, size, true, sample, skipped) && plain == skipped;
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

bool BlockSkipping::Install(jpeg_decompress_struct* cinfo, const std::vector<int>& rows,
                            const std::vector<int>& columns, bool dithered) {
    if (!gTesting && !Available()) return false;
    if (tInstalled != nullptr || !WrittenFor(*cinfo, dithered)) return false;
    state_ = std::make_unique<State>();
    State& state = *state_;
    state.cinfo = cinfo;
    state.mcusPerRow = cinfo->MCUs_per_row;
    state.mcuColumnNeeded.assign(state.mcusPerRow, 0);
    state.mcuRowNeeded.assign(cinfo->total_iMCU_rows, 0);
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* component = cinfo->cur_comp_info[ci];
        const int side = component->DCT_scaled_size;
        auto& neededColumns = state.neededColumns[ci];
        auto& neededRows = state.neededRows[ci];
        neededColumns =
            NeededBlocks(columns, component->h_samp_factor, cinfo->max_h_samp_factor,
                         component->downsampled_width, side,
                         static_cast<std::size_t>(state.mcusPerRow) * component->MCU_width);
        neededRows = NeededBlocks(
            rows, component->v_samp_factor, cinfo->max_v_samp_factor, component->downsampled_height,
            side, static_cast<std::size_t>(cinfo->total_iMCU_rows) * component->v_samp_factor);
        for (std::size_t x = 0; x < neededColumns.size(); ++x) {
            if (neededColumns[x]) state.mcuColumnNeeded[x / component->MCU_width] = 1;
        }
        for (std::size_t y = 0; y < neededRows.size(); ++y) {
            if (neededRows[y]) state.mcuRowNeeded[y / component->v_samp_factor] = 1;
        }
        for (int y = 0; y < component->MCU_height; ++y) {
            for (int x = 0; x < component->MCU_width; ++x) {
                if (state.blocksInMcu == D_MAX_BLOCKS_IN_MCU) return false;  // libjpeg refuses
                state.blockComponent[state.blocksInMcu] = ci;
                state.blockX[state.blocksInMcu] = x;
                state.blockY[state.blocksInMcu] = y;
                ++state.blocksInMcu;
            }
        }
    }
    if (state.blocksInMcu != cinfo->blocks_in_MCU) return false;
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
