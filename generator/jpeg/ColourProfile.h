#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace pq {

// Colour management of thumbnails: a photo that carries an ICC profile other than sRGB is shown
// by colour-managed browsers in the colours that profile gives its numbers, so its thumbnail's
// sampled pixels are turned into sRGB through the profile (LittleCMS 2 does the work). A photo
// without a profile, or with one that is sRGB, keeps the bytes it always had.

// How the decoder's sampled pixels are laid out, one byte per sample.
enum class SampleLayout {
    Grey,         // 1 sample: grey level, 0 = black
    Rgb,          // 3 samples: red, green, blue
    Cmyk,         // 4 samples: cyan, magenta, yellow, black ink amounts, 0 = no ink
    InvertedCmyk  // 4 samples as Adobe's programs store them: 255 - ink amount
};

// A transform into sRGB, made once per profile and shared: immutable, and usable from several
// threads at once.
class SrgbTransform;

// How many transforms (or verdicts that a profile needs none) are kept for reuse at once. A run
// over a folder meets a handful of distinct profiles, one per camera, phone or press setting;
// beyond this many the one used longest ago is dropped.
inline constexpr std::size_t kCachedTransforms = 32;

// The transform that turns pixels of `layout`, described by the ICC profile `icc`, into sRGB.
// Null when the profile is damaged or unreadable (cut short, garbage, a table larger than
// LittleCMS may build), does not describe `layout`'s colour space, is not a profile of a device
// or colour space (a device link, an abstract or a named-colour profile), cannot be read in
// the direction from the device (an output-only profile), or already maps to sRGB: then the
// caller keeps its own conversion and the bytes stay as they were. Results, null ones
// included, are kept per profile bytes and layout for the life of the process (at most
// kCachedTransforms of them); safe to call from several threads at once.
std::shared_ptr<const SrgbTransform> TransformToSrgb(std::span<const unsigned char> icc,
                                                     SampleLayout layout);

// Converts `pixels` pixels of the transform's layout at `in` to 3-byte sRGB (red, green, blue)
// at `out`; the two may not overlap.
void ConvertToSrgb(const SrgbTransform& transform, const unsigned char* in, unsigned char* out,
                   std::size_t pixels);

}  // namespace pq
