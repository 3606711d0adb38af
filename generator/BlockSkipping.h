#pragma once

#include <memory>
#include <vector>

#include "JpegErrorTrap.h"

namespace pq {

// Decodes only the blocks that point sampling reads.
//
// A thumbnail copies a few columns of the photograph, yet libjpeg decodes every block of every
// row it reads. The Huffman decoding of every block cannot be skipped (each block's length is
// only known by decoding it), but storing its coefficients and the inverse DCT can: for an MCU
// column that holds no sampled column, the entropy decoder is handed no block buffer (its own
// way of skipping data) and the inverse DCT is not run. Neighbouring MCU columns stay decoded,
// because smooth chroma upsampling reads one chroma sample on each side. The upsampling,
// colour conversion and error handling remain libjpeg's own, so the sampled pixels are those
// of a full decode.
//
// This reaches into libjpeg's internal method pointers (jpegint.h: the entropy decoder's
// decode_mcu and the inverse DCT per component), which are not its public interface. So it is
// used only with the libjpeg-turbo release series it was written against (2.1), only for the
// photos it was written for (one Huffman-coded scan, and no dithering, whose error diffusion
// carries every column into the next), and only after a self-test at first use has decoded a
// built-in photo both ways with the same result; otherwise photos are decoded as before.
class BlockSkipping {
  public:
    BlockSkipping();
    ~BlockSkipping();
    BlockSkipping(const BlockSkipping&) = delete;
    BlockSkipping& operator=(const BlockSkipping&) = delete;

    // Whether this build and this libjpeg can skip blocks: the release series, and the
    // self-test, which runs once per process.
    static bool Available();

    // After jpeg_start_decompress: makes the decompression skip the blocks of the MCU columns
    // that hold none of `columns` (photograph columns, in any order). Returns false, and
    // changes nothing, for a photo it was not written for or when it is not available. The
    // object must outlive the decompression's last call on this thread, and at most one may
    // be installed per thread at a time.
    bool Install(jpeg_decompress_struct* cinfo, const std::vector<int>& columns, bool dithered);

    // Test seam: while set, installed filters spoil one sample of what they decode, so that the
    // self-test's fallback can be seen to work. ResetSelfTestForTesting runs it again.
    static void SpoilForTesting(bool spoil);
    static void ResetSelfTestForTesting();

    // What the wrappers of one decompression need; public only so that they reach it.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pq
