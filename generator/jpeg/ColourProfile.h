#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace pq {

// Turns pixels of a photo with a non-sRGB ICC profile into sRGB ("Decoding a photograph" in
// docs/ARCHITECTURE.md).

// How the decoder's sampled pixels are laid out, one byte per sample.
enum class SampleLayout {
    Grey,         // 1 sample: grey level, 0 = black
    Rgb,          // 3 samples: red, green, blue
    Cmyk,         // 4 samples: cyan, magenta, yellow, black ink amounts, 0 = no ink
    InvertedCmyk  // 4 samples as Adobe's programs store them: 255 - ink amount
};

// A transform into sRGB: immutable, safe from several threads at once.
class SrgbTransform;

// Cached transforms (least recently used dropped).
inline constexpr std::size_t kCachedTransforms = 32;

// Null when `icc` is unusable for `layout` or is sRGB already: the caller keeps its own
// conversion. Cached; thread-safe.
std::shared_ptr<const SrgbTransform> TransformToSrgb(std::span<const unsigned char> icc,
                                                     SampleLayout layout);

// `in` and `out` may not overlap.
void ConvertToSrgb(const SrgbTransform& transform, const unsigned char* in, unsigned char* out,
                   std::size_t pixels);

}  // namespace pq
