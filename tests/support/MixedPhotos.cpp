/*
 * Builds in memory a set of named photographs that differ in size, colour components, coding and
 * carried markers, along with damaged ones and one that is no JPEG. Most come straight from the
 * test encoder; the last ones are made by adding a profile or by editing the encoded bytes.
 */
#include "MixedPhotos.h"

#include "TestJpeg.h"
#include "TestProfiles.h"

namespace pqtest {
namespace {

// The seed varies the picture; each call below uses a different one.
std::string Jpeg(int width, int height, int components, const TestJpegOptions& options = {},
                 unsigned seed = 1) {
    const std::vector<unsigned char> jpeg = EncodeTestJpeg(
        PhotoLikePixels(width, height, components, seed), width, height, components, options);
    return std::string(jpeg.begin(), jpeg.end());
}

// Lets a table row set one option inline; the parameter is a plain function pointer, so the
// lambdas cannot capture anything.
TestJpegOptions Options(void (*change)(TestJpegOptions&)) {
    TestJpegOptions options;
    change(options);
    return options;
}

}  // namespace

std::vector<MixedPhoto> MixedPhotos() {
    std::vector<MixedPhoto> photos = {
        {"baseline420", Jpeg(203, 157, 3)},
        {"baseline444",
         Jpeg(160, 120, 3, Options([](TestJpegOptions& o) { o.sampling = 444; }), 2)},
        {"progressive",
         Jpeg(180, 140, 3, Options([](TestJpegOptions& o) { o.progressive = true; }), 3)},
        {"greyscale", Jpeg(120, 80, 1, {}, 4)},
        {"greyprogressive",
         Jpeg(97, 131, 1, Options([](TestJpegOptions& o) { o.progressive = true; }), 5)},
        {"cmyk", Jpeg(64, 48, 4, {}, 6)},
        {"tiny", Jpeg(3, 1, 3, {}, 7)},
        {"restarts", Jpeg(150, 110, 3, Options([](TestJpegOptions& o) { o.restartRows = 1; }), 8)},
        {"tall", Jpeg(60, 400, 3, {}, 9)},
        {"notajpeg", "These are notes, not a photo.", true},
        {"turned", Jpeg(130, 90, 3, Options([](TestJpegOptions& o) {
                            o.markers = {{0xE1, ExifBlock(6)}};
                        }),
                        12)},
    };

    // Colours in Adobe RGB, converted to sRGB through the profile it carries.
    const std::vector<unsigned char> adobe = AdobeRgb();
    // The length is explicit because the text holds a zero byte: 12 bytes of identifier with its
    // terminator, then chunk 1 of 1. As a single chunk, the profile has to fit in one marker
    // segment.
    std::string profile("ICC_PROFILE\0\x01\x01", 14);
    profile.append(adobe.begin(), adobe.end());
    TestJpegOptions wideGamut;
    wideGamut.markers = {{0xE2, profile}};
    photos.push_back({"widegamut", Jpeg(110, 70, 3, wideGamut, 13)});

    // Cut inside its scan data: libjpeg warns and decodes what is there.
    std::string cut = Jpeg(140, 100, 3, {}, 10);
    // Keeps the first two thirds, so 9000 bytes would become 6000 and the end marker is lost.
    cut.resize(cut.size() * 2 / 3);
    photos.push_back({"cut", cut});

    // A second frame header just before the end: refused only after every row was decoded.
    std::string late = Jpeg(90, 70, 3, {}, 11);
    // Inserted ahead of the two bytes of EOI. The count of 19 is needed because of the zero bytes:
    // 2 for the marker and 17 (0x11) for the segment.
    late.insert(late.size() - 2, std::string("\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22"
                                             "\x00\x02\x11\x01\x03\x11\x01",
                                             19));
    photos.push_back({"latefault", late, true});
    return photos;
}

}  // namespace pqtest
