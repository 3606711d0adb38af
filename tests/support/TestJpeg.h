#pragma once

#include <vector>

namespace pqtest {

// Encodes a small picture with libjpeg for use as a test photograph. Pixels are given as
// rows of `components` samples (1 = greyscale, 3 = RGB), top row first.
struct TestJpegOptions {
    int quality = 90;
    bool progressive = false;
    int restartRows = 0;   // restart interval in MCU rows, 0 = none
    int sampling = 420;    // 420, 422, 440 or 444 for colour pictures
};
std::vector<unsigned char> EncodeTestJpeg(const std::vector<unsigned char>& pixels, int width,
                                          int height, int components,
                                          const TestJpegOptions& options = {});

// A colour picture whose every pixel is different and asymmetric, so that a flip,
// a transpose or a red/blue swap shows: R grows with x, G with y, B is fixed per quadrant.
std::vector<unsigned char> GradientPixels(int width, int height);

// Shorthand: a gradient photograph of the given size.
std::vector<unsigned char> GradientJpeg(int width, int height, const TestJpegOptions& options = {});

}  // namespace pqtest
