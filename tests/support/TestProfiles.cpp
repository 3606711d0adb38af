/*
 * Builds ICC profiles in memory and converts sRGB pixels into one of them. The profile makers end
 * in the step that saves and closes the handle, so callers hold plain bytes. The conversion
 * reopens such bytes for a single transform.
 */
#include "TestProfiles.h"

#include <gtest/gtest.h>

namespace pqtest {

std::vector<unsigned char> Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // With a null buffer LittleCMS only reports the size needed, which the second call then fills.
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::vector<unsigned char> bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    cmsCloseProfile(profile);
    return bytes;
}

cmsToneCurve* SrgbCurve() {
    // Type 4 takes g, a, b, c, d: (a*x + b)^g from x = d upwards, c*x below. At x = 0.04045 both
    // give about 0.00313.
    const double parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

std::vector<unsigned char> RgbProfile(const Primaries& primaries, double gamma, double version) {
    cmsToneCurve* curve = gamma == 0 ? SrgbCurve() : cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsCIExyYTRIPLE triple{primaries.red, primaries.green, primaries.blue};
    cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &triple, curves);
    // The profile holds its own copies, so the curve shared by three channels is freed once.
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(profile, version);
    return Saved(profile);
}

std::vector<unsigned char> LittleCmsSrgb() { return Saved(cmsCreate_sRGBProfile()); }
std::vector<unsigned char> AdobeRgb() { return RgbProfile(kAdobePrimaries, kAdobeGamma, 2.1); }
std::vector<unsigned char> DisplayP3() { return RgbProfile(kP3Primaries, 0, 4.3); }

std::vector<unsigned char> FromSrgb(const std::vector<unsigned char>& rgb,
                                    const std::vector<unsigned char>& profile) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE target =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_8, target, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<unsigned char> out(rgb.size());
    // The count is in pixels: 12 bytes make 4.
    cmsDoTransform(transform, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(target);
    cmsCloseProfile(srgb);
    return out;
}

}  // namespace pqtest
