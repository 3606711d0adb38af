#pragma once

#include <memory>
#include <vector>

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// Decodes only the blocks that point sampling reads.
//
// A thumbnail copies a few rows and columns of the photograph, yet libjpeg decodes every block
// of every row it reads. The Huffman decoding of every block cannot be skipped (each block's
// length is only known by decoding it), but storing its coefficients and the inverse DCT can:
// a block that holds none of the samples the kept pixels are made from is decoded with no
// buffer (the entropy decoder's own way of skipping data) and gets no inverse DCT. Smooth
// upsampling makes a pixel from its chroma sample and the next one on each side, so those
// neighbours stay decoded. The upsampling, colour conversion and error handling remain
// libjpeg's own, so the kept pixels are those of a full decode.
//
// This reaches into libjpeg's internal method pointers (jpegint.h: the entropy decoder's
// decode_mcu and the inverse DCT per component), which are not its public interface. So it is
// used only with the libjpeg-turbo release series it was written against (2.1), only for the
// photos it was written for (one Huffman-coded scan, and no dithering, whose error diffusion
// carries every pixel into the next), and only after a self-test at first use has decoded a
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

    // After jpeg_start_decompress: makes the decompression skip the blocks that no pixel of
    // `rows` x `columns` (photograph rows and columns, in any order) is made from; the pixels
    // of other rows that the caller reads come out wrong. Returns false, and changes nothing,
    // for a photo it was not written for or when it is not available. The object must outlive
    // the decompression's last call on this thread, and at most one may be installed per
    // thread at a time.
    bool Install(jpeg_decompress_struct* cinfo, const std::vector<int>& rows,
                 const std::vector<int>& columns, bool dithered);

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
