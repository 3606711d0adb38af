#pragma once

#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "TestJpeg.h"

namespace pqtest {

// A kind of JPEG photo for the thumbnail tables: how many components it has and how it is
// encoded.
struct PhotoKind {
    const char* name;
    int components;
    TestJpegOptions options;
};

void PrintTo(const PhotoKind& kind, std::ostream* os);

// Encoder options as the defaults, with `change` made to them.
TestJpegOptions With(void (*change)(TestJpegOptions&));

// Encoder options with these sampling factors per component.
TestJpegOptions Factors(std::vector<std::pair<int, int>> factors);

// The kinds of JPEG that make libjpeg take different paths: sampling factors, restart
// intervals, progressive and arithmetic coding, qualities, greyscale and CMYK.
std::span<const PhotoKind> PhotoKinds();

// The full decode as RGB bytes: greys repeated, CMYK turned into RGB the plain way from Adobe's
// inverted samples, as browsers read every CMYK JPEG, with Adobe's segment or without.
std::vector<unsigned char> FullRgb(const DecodedJpeg& full);

}  // namespace pqtest
