#include "TestJpeg.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace pqtest {

std::vector<unsigned char> EncodeTestJpeg(const std::vector<unsigned char>& pixels, int width,
                                          int height, int components,
                                          const TestJpegOptions& options) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);  // test data is always valid: the default exit is fine
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (components == 3) {
        int h = 2, v = 2;
        if (options.sampling == 422) v = 1;
        if (options.sampling == 440) h = 1;
        if (options.sampling == 444) h = v = 1;
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
    }
    cinfo.restart_in_rows = options.restartRows;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::vector<unsigned char> GradientPixels(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(width > 1 ? x * 255 / (width - 1) : 0);
            p[1] = static_cast<unsigned char>(height > 1 ? y * 255 / (height - 1) : 0);
            bool right = x >= width / 2, bottom = y >= height / 2;
            p[2] = static_cast<unsigned char>(right ? (bottom ? 240 : 160) : (bottom ? 80 : 0));
        }
    }
    return pixels;
}

std::vector<unsigned char> GradientJpeg(int width, int height, const TestJpegOptions& options) {
    return EncodeTestJpeg(GradientPixels(width, height), width, height, 3, options);
}

}  // namespace pqtest
