#pragma once

#include <cstdint>

namespace pq {

// Bounds on what decoding one photo may take (the figures behind them: "Decoding a photograph"
// in docs/ARCHITECTURE.md).

// libjpeg's max_memory_to_use for one photo, without a backing store.
inline constexpr std::int64_t kProcessMemoryBudget = std::int64_t{1} << 30;
inline constexpr std::int64_t kDecoderMemoryBytes = kProcessMemoryBudget - (std::int64_t{24} << 20);

inline constexpr int kLargestScanCount = 100;

// The blocks all scans of a photo pass over together, which bound its decoding time.
inline constexpr std::int64_t kLargestScanBlocks = 100'000'000;

// Greyscale photos of more pixels are not dithered.
inline constexpr std::int64_t kLargestDitheredPixels = 100'000'000;

// The largest photo file that is opened at all.
inline constexpr std::int64_t kLargestPhotoFileBytes = std::int64_t{256} << 20;

}  // namespace pq
