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
    const TurnedLines turned = TurnedLinesFor(width, height, orientation);
    along_ = turned.along;
    lineStep_ = turned.lineStep;
    pixelStep_ = turned.pixelStep;
    across_ = AreaWeights(along_, photoWidth, decodedWidth, eighths, turned.mirrorColumns);
    const AxisWeights down =
        AreaWeights(turned.lines, photoHeight, decodedHeight, eighths, turned.mirrorRows);
    total_ = across_.total * down.total;

    shares_.reserve(down.weight.size());
    for (int line = 0; line < turned.lines; ++line) {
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
    rowSums_.resize(static_cast<std::size_t>(along_) * static_cast<std::size_t>(channels));
    // A line's column sums: at most the sum of its rows' weights (down.total, at most 8 times
    // a photo side) times 255, which 32 bits hold.
    const std::size_t samples =
        static_cast<std::size_t>(decodedWidth) * static_cast<std::size_t>(channels);
    open_[0].resize(samples);
    open_[1].resize(samples);
}

namespace {

// One decoded row into a line's column sums, with the row's weight; the first row of a line
// sets them. Plain loops over 32-bit sums, which the compiler turns into vector code (GCC
// does at -O2 only when told that the loop's remainder is worth it).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
void AddRow(std::uint32_t* sums, const unsigned char* pixels, std::size_t count,
            std::uint32_t weight, bool first) {
    if (first) {
        for (std::size_t i = 0; i < count; ++i) sums[i] = weight * pixels[i];
    } else {
        for (std::size_t i = 0; i < count; ++i) sums[i] += weight * pixels[i];
    }
}

// The column sums of a finished line summed across every box of `axis`: out[k * Channels + c]
// for picture pixel k. The inner taps share one weight, so they are added plainly and
// multiplied once.
template <int Channels>
void SumAcross(const AxisWeights& axis, const std::uint32_t* sums, std::int64_t* out) {
    const std::size_t n = axis.first.size();
    for (std::size_t k = 0; k < n; ++k) {
        const int from = axis.start[k], to = axis.start[k + 1];
        const std::uint32_t* p = sums + Channels * static_cast<std::size_t>(axis.first[k]);
        const std::int64_t w = axis.weight[static_cast<std::size_t>(from)];
        std::int64_t sum[Channels];
        for (int c = 0; c < Channels; ++c) sum[c] = w * p[c];
        if (to - from > 1) {
            std::uint64_t inner[Channels] = {};
            const std::uint32_t* end = p + Channels * static_cast<std::size_t>(to - from - 1);
            for (const std::uint32_t* q = p + Channels; q < end; q += Channels) {
                for (int c = 0; c < Channels; ++c) inner[c] += q[c];
            }
            const std::int64_t last = axis.weight[static_cast<std::size_t>(to - 1)];
            for (int c = 0; c < Channels; ++c) {
                sum[c] += axis.inner * static_cast<std::int64_t>(inner[c]) + last * end[c];
            }
        }
        for (int c = 0; c < Channels; ++c) out[Channels * k + c] = sum[c];
    }
}

}  // namespace

// The rows are summed down first, into the column sums of the one or two lines they meet,
// and each line is summed across once, when its last row is in: the same exact sums as
// across first, for a fraction of the work where many rows make a line.
void BoxAverager::Take(int row, const unsigned char* pixels) {
    const std::size_t samples = open_[0].size();
    for (; next_ < shares_.size() && shares_[next_].row == row; ++next_) {
        const Share& share = shares_[next_];
        // A box is longer than a decoded row, so a row meets at most two open lines.
        int slot = openLine_[0] == share.line ? 0 : openLine_[1] == share.line ? 1 : -1;
        const bool first = slot < 0;
        if (first) {
            slot = openLine_[0] < 0 ? 0 : 1;
            if (openLine_[slot] >= 0) throw std::logic_error("BoxAverager: three open lines");
            openLine_[slot] = share.line;
        }
        std::uint32_t* sums = open_[slot].data();
        AddRow(sums, pixels, samples, static_cast<std::uint32_t>(share.weight), first);
        if (!share.last) continue;
        if (channels_ == 1) {
            SumAcross<1>(across_, sums, rowSums_.data());
        } else {
            SumAcross<3>(across_, sums, rowSums_.data());
        }
        WriteLine(share.line, rowSums_.data());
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
