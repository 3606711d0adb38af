#include "jpeg/BoxAverager.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "jpeg/ExifOrientation.h"

namespace pq {
namespace {

__extension__ typedef unsigned __int128 Wide;  // GCC's and Clang's, for exact products

}  // namespace

BoxAverager::BoxAverager(int width, int height, int orientation, int photoWidth, int photoHeight,
                         int decodedWidth, int decodedHeight, int eighths, int channels,
                         unsigned char* rgb)
    : channels_(channels), rgb_(rgb) {
    const bool swapped = SwapsSides(orientation);
    const bool mirrorRows =
        orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const bool mirrorColumns =
        orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const int lines = swapped ? width : height;
    along_ = swapped ? height : width;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    lineStep_ = swapped ? 3 : stride;
    pixelStep_ = swapped ? stride : 3;
    across_ = AreaWeights(along_, photoWidth, decodedWidth, eighths, mirrorColumns);
    const AxisWeights down = AreaWeights(lines, photoHeight, decodedHeight, eighths, mirrorRows);
    total_ = across_.total * down.total;

    shares_.reserve(down.weight.size());
    for (int line = 0; line < lines; ++line) {
        const auto l = static_cast<std::size_t>(line);
        for (int k = down.start[l]; k < down.start[l + 1]; ++k) {
            shares_.push_back({down.first[l] + (k - down.start[l]), line,
                               down.weight[static_cast<std::size_t>(k)],
                               k + 1 == down.start[l + 1]});
        }
    }
    std::stable_sort(shares_.begin(), shares_.end(),
                     [](const Share& a, const Share& b) { return a.row < b.row; });
    // (sum + total / 2) / total by a multiplication and a shift instead of a 64-bit division
    // per sample: with a dividend below 2^bits (it is below 256 * total) and a divisor of
    // `divisorBits` bits, magic = 2^shift / total + 1 with shift = bits + divisorBits gives the
    // exact quotient, since the magic's excess over 2^shift / total, times any dividend, stays
    // below 2^shift.
    const int bits = std::bit_width(static_cast<std::uint64_t>(total_) * 256);
    const int divisorBits = std::bit_width(static_cast<std::uint64_t>(total_));
    shift_ = bits + divisorBits;
    magic_ = static_cast<std::uint64_t>((static_cast<Wide>(1) << shift_) /
                                        static_cast<std::uint64_t>(total_)) +
             1;
    const std::size_t sums = static_cast<std::size_t>(along_) * static_cast<std::size_t>(channels);
    rowSums_.resize(sums);
    open_[0].resize(sums);
    open_[1].resize(sums);
}

void BoxAverager::Take(int row, const unsigned char* pixels) {
    if (next_ >= shares_.size() || shares_[next_].row != row) return;
    SumAlong(across_, pixels, channels_, rowSums_.data());
    const std::size_t sums = rowSums_.size();
    for (; next_ < shares_.size() && shares_[next_].row == row; ++next_) {
        const Share& share = shares_[next_];
        // A box is longer than a decoded row, so a row meets at most two open lines.
        int slot = openLine_[0] == share.line ? 0 : openLine_[1] == share.line ? 1 : -1;
        if (slot < 0) {
            slot = openLine_[0] < 0 ? 0 : 1;
            if (openLine_[slot] >= 0) throw std::logic_error("BoxAverager: three open lines");
            openLine_[slot] = share.line;
            std::fill(open_[slot].begin(), open_[slot].end(), 0);
        }
        std::int64_t* line = open_[slot].data();
        const std::int64_t weight = share.weight;
        for (std::size_t i = 0; i < sums; ++i) line[i] += weight * rowSums_[i];
        if (!share.last) continue;
        WriteLine(share.line, line);
        openLine_[slot] = -1;
    }
}

void BoxAverager::WriteLine(int line, const std::int64_t* sums) {
    unsigned char* out = rgb_ + lineStep_ * static_cast<std::size_t>(line);
    const std::uint64_t half = static_cast<std::uint64_t>(total_ / 2);
    const int step = channels_ == 1 ? 0 : 1;  // greys: one sum for all three
    for (int k = 0; k < along_; ++k) {
        unsigned char* pixel = out + pixelStep_ * static_cast<std::size_t>(k);
        const std::int64_t* sum = sums + static_cast<std::size_t>(k) * channels_;
        for (int c = 0; c < 3; ++c) {
            const auto dividend =
                static_cast<Wide>(static_cast<std::uint64_t>(sum[c * step]) + half);
            pixel[c] = static_cast<unsigned char>((dividend * magic_) >> shift_);
        }
    }
}

}  // namespace pq
