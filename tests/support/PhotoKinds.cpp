/*
 * Builds a table of encoder settings, one row per kind of JPEG, and turns a full decode with one,
 * three or four components into RGB. Rows start from the default options and change only what
 * their kind needs, through Factors for sampling factors or With for other fields; an empty {}
 * keeps the defaults.
 */
#include "PhotoKinds.h"

namespace pqtest {

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// object's bytes.
void PrintTo(const PhotoKind& kind, std::ostream* os) { *os << kind.name; }

// The parameter is a plain function pointer, so a lambda passed here must capture nothing.
TestJpegOptions With(void (*change)(TestJpegOptions&)) {
    TestJpegOptions options;
    change(options);
    return options;
}

TestJpegOptions Factors(std::vector<std::pair<int, int>> factors) {
    TestJpegOptions options;
    options.factors = std::move(factors);
    return options;
}

std::span<const PhotoKind> PhotoKinds() {
    // Built at the first call and kept until the program ends, so the returned span stays valid.
    static const PhotoKind kinds[] = {
        {"Sampling2x2", 3, Factors({{2, 2}, {1, 1}, {1, 1}})},
        {"Sampling2x1", 3, Factors({{2, 1}, {1, 1}, {1, 1}})},
        {"Sampling1x2", 3, Factors({{1, 2}, {1, 1}, {1, 1}})},
        {"Sampling4x1", 3, Factors({{4, 1}, {1, 1}, {1, 1}})},
        {"Sampling4x2", 3, Factors({{4, 2}, {1, 1}, {1, 1}})},
        {"Sampling1x1", 3, Factors({{1, 1}, {1, 1}, {1, 1}})},
        {"AllComponents1x2", 3, Factors({{1, 2}, {1, 2}, {1, 2}})},
        // Twelve blocks are too many for one interleaved MCU: one scan per component.
        {"AllComponents2x2", 3, With([](TestJpegOptions& o) {
             o.factors = {{2, 2}, {2, 2}, {2, 2}}, o.separateScans = true;
         })},
        {"Mixed2x1And1x2", 3, Factors({{2, 1}, {1, 2}, {1, 1}})},
        {"Greyscale1x1", 1, {}},
        {"Greyscale2x2", 1, Factors({{2, 2}})},
        {"RestartEveryRow", 3, With([](TestJpegOptions& o) { o.restartRows = 1; })},
        {"RestartEvery7Blocks", 3, With([](TestJpegOptions& o) { o.restartBlocks = 7; })},
        {"Progressive420", 3, With([](TestJpegOptions& o) { o.progressive = true; })},
        {"Progressive444", 3,
         With([](TestJpegOptions& o) { o.progressive = true, o.sampling = 444; })},
        {"Arithmetic", 3, With([](TestJpegOptions& o) { o.arithmetic = true; })},
        {"Quality20", 3, With([](TestJpegOptions& o) { o.quality = 20; })},
        {"Quality100", 3, With([](TestJpegOptions& o) { o.quality = 100; })},
        {"Cmyk", 4, {}},
        // Adobe's inverted samples without Adobe's segment: read inverted all the same.
        {"CmykWithoutAdobeMarker", 4, With([](TestJpegOptions& o) { o.adobeMarker = false; })},
    };
    return kinds;
}

std::vector<unsigned char> FullRgb(const DecodedJpeg& full) {
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(full.width) * full.height * 3);
    // A decode without pixels skips the loop, even when components is 0 and the step would not
    // advance.
    for (std::size_t i = 0; i < full.pixels.size(); i += full.components) {
        const unsigned char* p = &full.pixels[i];
        if (full.components == 1) {
            rgb.insert(rgb.end(), {p[0], p[0], p[0]});
        } else if (full.components == 4) {
            // Inverted samples count light, not ink, so colour and black multiply. Adding 127
            // rounds to the nearest value: v = 150 and k = 100 give 15127 / 255 = 59, where plain
            // division would give 58.
            const int k = p[3];
            for (int c = 0; c < 3; ++c) {
                const int v = p[c];
                rgb.push_back(static_cast<unsigned char>((v * k + 127) / 255));
            }
        } else {
            rgb.insert(rgb.end(), p, p + 3);
        }
    }
    return rgb;
}

}  // namespace pqtest
