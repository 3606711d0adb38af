#pragma once

// ICC profiles made with LittleCMS for the tests, so that they need no profile files, and a
// way to put a picture into such a profile's colours.

#include <lcms2.h>

#include <vector>

namespace pqtest {

// The profile's bytes; closes the profile.
std::vector<unsigned char> Saved(cmsHPROFILE profile);

struct Primaries {
    cmsCIExyY red, green, blue;
};
inline constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
inline constexpr Primaries kSrgbPrimaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
inline constexpr Primaries kAdobePrimaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
inline constexpr Primaries kP3Primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
inline constexpr double kAdobeGamma = 563.0 / 256.0;

// The sRGB tone curve; the caller frees it.
cmsToneCurve* SrgbCurve();

// A matrix-shaper RGB profile of the given version; gamma 0 means the sRGB curve.
std::vector<unsigned char> RgbProfile(const Primaries& primaries, double gamma, double version);

std::vector<unsigned char> LittleCmsSrgb();
std::vector<unsigned char> AdobeRgb();
std::vector<unsigned char> DisplayP3();

// RGB pixels in sRGB turned into the colours of the RGB profile `profile`, as a camera set to
// that space stores them (relative colorimetric; colours outside its gamut are clipped).
std::vector<unsigned char> FromSrgb(const std::vector<unsigned char>& rgb,
                                    const std::vector<unsigned char>& profile);

}  // namespace pqtest
