#pragma once

#include <memory>
#include <vector>

#include "jpeg/JpegErrorTrap.h"

namespace pq {

// Decodes only the blocks that point sampling reads, through libjpeg's internal method pointers
// (why it is safe, and when it is off: "Decoding a photograph" in docs/ARCHITECTURE.md).
class BlockSkipping {
  public:
    BlockSkipping();
    ~BlockSkipping();
    BlockSkipping(const BlockSkipping&) = delete;
    BlockSkipping& operator=(const BlockSkipping&) = delete;

    // Whether this libjpeg can skip blocks; runs the self-test once per process.
    static bool Available();

    // After jpeg_start_decompress: skips blocks no pixel of `rows` x `columns` needs (other
    // pixels come out wrong). False, changing nothing, when it cannot. Must outlive the
    // decompression's last call; at most one installed per thread at a time.
    bool Install(jpeg_decompress_struct* cinfo, const std::vector<int>& rows,
                 const std::vector<int>& columns, bool dithered);

    // Tests only: spoil one decoded sample, so the self-test's fallback shows.
    static void SpoilForTesting(bool spoil);
    static void ResetSelfTestForTesting();

    // What the wrappers of one decompression need; public only so that they reach it.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace pq
