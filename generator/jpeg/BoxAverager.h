#pragma once

#include <cstdint>
#include <vector>

#include "jpeg/AreaAveraging.h"

namespace pq {

// One area-averaged picture fed the decoded rows once, top to bottom ("Decoding a photograph" in
// docs/ARCHITECTURE.md).
class BoxAverager {
  public:
    // width x height as shown; `channels` 1 or 3. `rgb` (width x height x 3) must outlive it.
    BoxAverager(int width, int height, int orientation, int photoWidth, int photoHeight,
                int decodedWidth, int decodedHeight, int eighths, int channels, unsigned char* rgb);

    // Decoded row `row` (rows come in order, each once), `channels` samples a pixel.
    void Take(int row, const unsigned char* pixels);

    // The next decoded row a box of the picture takes, or -1 once the picture is complete.
    int NextRow() const { return next_ < shares_.size() ? shares_[next_].row : -1; }

  private:
    struct Share {
        int row;
        int line;
        std::int64_t weight;
        bool last;  // the line's last row
    };
    void WriteLine(int line, const std::int64_t* sums);

    AxisWeights across_;
    std::vector<Share> shares_;  // in row order
    std::size_t next_ = 0;
    int channels_;
    int along_;
    std::size_t lineStep_, pixelStep_;
    std::int64_t total_;
    std::uint64_t magic_ = 0;  // the reciprocal of total_, see the constructor
    int shift_ = 0;
    unsigned char* rgb_;
    std::vector<std::int64_t> rowSums_;   // a finished line summed across
    std::vector<std::uint32_t> open_[2];  // the open lines' column sums
    int openLine_[2] = {-1, -1};
};

}  // namespace pq
