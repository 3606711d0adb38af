#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pqtest {

// Encodes a small picture with libjpeg for use as a test photograph. Pixels are given as
// rows of `components` samples (1 = greyscale, 3 = RGB, 4 = CMYK ink amounts as stored),
// top row first.
struct TestJpegOptions {
    int quality = 90;
    bool progressive = false;
    int restartRows = 0;      // restart interval in MCU rows, 0 = none
    int restartBlocks = 0;    // restart interval in MCUs, 0 = none (or restartRows)
    bool arithmetic = false;  // arithmetic coding instead of Huffman
    int sampling = 420;       // 420, 422, 440 or 444 for colour pictures
    // Sampling factors (horizontal, vertical) per component, in place of `sampling`; also for
    // greyscale, whose one component may claim factors other than 1 x 1.
    std::vector<std::pair<int, int>> factors;
    bool storeRgb = false;       // colour pictures: store RGB instead of YCbCr
    bool ycck = false;           // four components: store YCCK instead of CMYK
    bool adobeMarker = true;     // four components: write Adobe's APP14 segment (libjpeg's default)
    bool separateScans = false;  // sequential, but one scan per component (not interleaved)
    // Greyscale only: progressive with exactly this many scans (the DC scan, then single AC
    // coefficients, each sent in several bits by successive approximation), at most 694.
    int progressiveScans = 0;
    // Extra segments written after the header, such as {0xE1, "Exif..."} or {0xFE, "comment"}.
    std::vector<std::pair<int, std::string>> markers;
};
std::vector<unsigned char> EncodeTestJpeg(const std::vector<unsigned char>& pixels, int width,
                                          int height, int components,
                                          const TestJpegOptions& options = {});

// The same datastream with its frame header claiming another size: the data then covers only
// the top of the picture, and a decoder makes up the rest, so a file of a few hundred bytes
// can ask a decoder for the work of a picture of any size.
std::vector<unsigned char> WithClaimedSize(std::vector<unsigned char> jpeg, int width, int height);

// A colour picture whose every pixel is different and asymmetric, so that a flip,
// a transpose or a red/blue swap shows: R grows with x, G with y, B is fixed per quadrant.
std::vector<unsigned char> GradientPixels(int width, int height);

// Shorthand: a gradient photograph of the given size.
std::vector<unsigned char> GradientJpeg(int width, int height, const TestJpegOptions& options = {});

// A photo-like picture: smooth shading, hard edges and pixel noise, so that every row and
// column decodes differently and any mix-up of rows, chroma or dithering shows.
std::vector<unsigned char> PhotoLikePixels(int width, int height, int components,
                                           unsigned seed = 1);

// A decoded picture: `components` samples per pixel, top row first.
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobeMarker = false;
    int errorCode = -1;  // libjpeg's message code when decoding failed, else -1
    int warnings = 0;    // warnings libjpeg gave while decoding (corrupt or cut data)
    std::vector<unsigned char> pixels;
};

// Decodes the whole picture into memory the way the thumbnail maker's decoder is set up
// (accurate integer DCT, fancy upsampling, block smoothing): greyscale through the one-pass
// quantiser to 236 levels with Floyd-Steinberg dithering, given as grey values; colour as RGB;
// four components as CMYK samples as stored.
// With `ditherGreys` false, greyscale goes to the nearest of the 236 levels, as the thumbnail
// maker does for very large greyscale photographs.
DecodedJpeg DecodeFullReference(const std::vector<unsigned char>& jpeg, bool ditherGreys = true);

// The same decode, with greyscale as its 8-bit samples, without the quantiser.
DecodedJpeg DecodeFullSamples(const std::vector<unsigned char>& jpeg);

// Plainly decodes a thumbnail, as RGB or, with `ycc`, as its stored Y, Cb, Cr samples.
DecodedJpeg DecodeJpeg(const std::vector<unsigned char>& jpeg, bool ycc = false);
DecodedJpeg DecodeJpeg(const std::string& jpeg, bool ycc = false);

// An Exif APP1 payload ("Exif", two zero bytes, then TIFF data) whose first IFD holds one
// entry: tag 0x0112 (Orientation) unless another is named, of `type` (3 = SHORT) with `count`
// values, the first being `value`.
std::string ExifBlock(int value, bool bigEndian = true, int type = 3, int count = 1,
                      int tag = 0x0112);

}  // namespace pqtest
