/*
 * Makes JPEG data for tests and decodes it again with libjpeg. The encoder turns generated pixels
 * into a datastream, whose frame header can then be patched to claim another size. The public
 * decoding functions all go through Decode, which takes a mode number for the output settings and
 * runs libjpeg inside two guards, so that an error becomes a code in the result. The encoder keeps
 * libjpeg's default handler instead, which ends the process.
 */
#include "TestJpeg.h"

// clang-format off
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <jpeglib.h>
// clang-format on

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
    // With a null buffer libjpeg allocates one itself and replaces it as the data grows, so buffer
    // and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // Any other count of components (2, 5 to 10) is stored as it is, of no colour space.
    const bool known = components == 1 || components == 3 || components == 4;
    cinfo.in_color_space = components == 1   ? JCS_GRAYSCALE
                           : components == 4 ? JCS_CMYK
                           : components == 3 ? JCS_RGB
                                             : JCS_UNKNOWN;
    // Works from in_color_space and input_components, so both must be set first; it resets the
    // other parameters, so every option has to be applied after it.
    jpeg_set_defaults(&cinfo);
    if (!known) jpeg_set_colorspace(&cinfo, JCS_UNKNOWN);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (components == 3) {
        if (options.storeRgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
        // Only the first component's factors change; the other two stay at 1 x 1, and the ratio
        // gives the chroma subsampling. For 422 the first has 2 x 1, so chroma is halved across
        // only. Stored RGB has no chroma, so it overrides the sampling option.
        int h = 2, v = 2;
        if (options.sampling == 422) v = 1;
        if (options.sampling == 440) h = 1;
        if (options.sampling == 444) h = v = 1;
        if (options.storeRgb) h = v = 1;
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
    }
    for (std::size_t c = 0; c < options.factors.size() && c < std::size_t(components); ++c) {
        cinfo.comp_info[c].h_samp_factor = options.factors[c].first;
        cinfo.comp_info[c].v_samp_factor = options.factors[c].second;
    }
    if (components == 4) {
        jpeg_set_colorspace(&cinfo, options.ycck ? JCS_YCCK : JCS_CMYK);
        // Choosing CMYK or YCCK switches the marker on, so the option must be applied after
        // jpeg_set_colorspace.
        cinfo.write_Adobe_marker = options.adobeMarker ? TRUE : FALSE;
    }
    // libjpeg derives the interval from restart_in_rows whenever that is above zero, so
    // restartRows wins if both options are set.
    cinfo.restart_in_rows = options.restartRows;
    if (options.restartBlocks > 0) cinfo.restart_interval = options.restartBlocks;
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    // cinfo keeps only a pointer into this vector, so it must outlive the compression and must not
    // grow once data() has been taken.
    std::vector<jpeg_scan_info> scans(static_cast<std::size_t>(std::max(components, 4)));
    if (options.progressiveScans > 0) {
        scans.assign(1, jpeg_scan_info{});
        scans[0].comps_in_scan = 1;    // DC, whole
        constexpr int kFirstBit = 10;  // libjpeg's largest shift for 8-bit samples
        // Each of the 63 AC coefficients takes 11 scans: the first with Ah 0 and Al 10, then
        // refinements of one bit each, (10, 9), (9, 8) and so on to (1, 0). With the DC scan that
        // makes 1 + 63 * 11 = 694, the most that can be asked for.
        for (int k = 1; k <= 63; ++k) {
            for (int al = kFirstBit; al >= 0; --al) {
                jpeg_scan_info scan{};
                scan.comps_in_scan = 1;
                scan.Ss = scan.Se = k;
                scan.Ah = al == kFirstBit ? 0 : al + 1;
                scan.Al = al;
                scans.push_back(scan);
            }
        }
        if (options.progressiveScans > static_cast<int>(scans.size())) {
            throw std::invalid_argument("too many scans asked for");
        }
        cinfo.scan_info = scans.data();
        cinfo.num_scans = options.progressiveScans;  // the first ones: each needs only those before
    } else if (options.separateScans) {
        for (int c = 0; c < components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            // Covering coefficients 0 to 63 in one go, with Ah and Al left at 0, keeps the script
            // sequential; a narrower range would make it progressive.
            scans[c].Se = 63;
        }
        cinfo.scan_info = scans.data();
        cinfo.num_scans = components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    for (const auto& [marker, content] : options.markers) {
        jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(content.data()),
                          static_cast<unsigned>(content.size()));
    }
    const std::size_t stride = static_cast<std::size_t>(width) * components;
    // jpeg_write_scanlines advances next_scanline, which ends the loop. pixels must hold width *
    // height * components bytes without padding between rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied before the buffer is freed; jpeg_destroy_compress does not release it,
    // and libjpeg got it from malloc, hence std::free.
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::vector<unsigned char> WithClaimedSize(std::vector<unsigned char> jpeg, int width, int height) {
    // Walks the segments from just after the two-byte start marker to the first frame header.
    // Markers C0 to CF are frame headers except C4, C8 and CC.
    std::size_t pos = 2;
    while (pos + 9 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const int marker = jpeg[pos + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // Marker, length and precision take five bytes, then come height and width, high byte
            // first: a height of 300 is stored as 01 2C. Only the low 16 bits of each are kept, so
            // sizes must not exceed 65535.
            jpeg[pos + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[pos + 6] = static_cast<unsigned char>(height);
            jpeg[pos + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[pos + 8] = static_cast<unsigned char>(width);
            return jpeg;
        }
        // The length counts its own two bytes but not the marker's, so a segment at 2 with length
        // 16 puts the next one at 2 + 2 + 16 = 20.
        pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    }
    throw std::runtime_error("no frame header");
}

std::vector<unsigned char> GradientPixels(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            // Dividing by width - 1 makes the last column exactly 255; a width of 1 would divide
            // by zero, so it gets 0. The rows work the same way.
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

std::vector<unsigned char> PhotoLikePixels(int width, int height, int components, unsigned seed) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * components);
    // The sequence depends on the seed alone, so the same arguments give the same picture. A
    // xorshift generator never leaves zero, and the + 1 keeps seed 0 from starting there.
    unsigned state = seed * 2654435761u + 1;
    auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder is 0 to 40, so the noise lies between -20 and 20.
        return static_cast<int>(state % 41) - 20;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A disc and a diagonal edge on top of shading give hard edges in both directions.
            const bool disc =
                (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                (width * height) / 12;
            const bool edge = x + 2 * y > width;
            for (int c = 0; c < components; ++c) {
                // Even components fall with x and odd ones rise. The + 256 keeps the sum positive,
                // as % would otherwise give a negative result: at width 64, x = 63, y = 0,
                // component 0 is 256 - 247 = 9.
                int v = (c * 85 + x * 255 / (width + 1) * (c % 2 ? 1 : -1) + y * 3 + 256) % 256;
                if (disc) v = (v + 90 + 40 * c) % 256;
                if (edge && c == components - 1) v = 255 - v;
                v += noise();
                // Clamped rather than wrapped, so that noise near 0 or 255 does not flip a sample
                // to the other extreme.
                pixels[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<unsigned char>(v < 0     ? 0
                                               : v > 255 ? 255
                                                         : v);
            }
        }
    }
    return pixels;
}

namespace {

// manager must stay the first member: libjpeg hands back only cinfo->err, and the handlers cast
// that pointer to the whole Trap.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int warnings;
};

// libjpeg requires that its error handler does not return. The jump is valid only while the guard
// that called setjmp is still running.
void Jump(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Trap*>(cinfo->err)->jump, 1); }
// Level -1 is a warning (bad data that libjpeg decoded as well as it could); higher levels
// are trace messages.
void CountWarning(j_common_ptr cinfo, int level) {
    if (level < 0) ++reinterpret_cast<Trap*>(cinfo->err)->warnings;
}

// The guards hold only plain data, so the jump out of libjpeg skips no destructor.
bool GuardedHeader(jpeg_decompress_struct* cinfo, Trap* trap, const unsigned char* data,
                   unsigned long size, int mode) {
    if (setjmp(trap->jump) != 0) return false;
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    // jpeg_read_header resets the decoding parameters to defaults, so the settings can only be
    // made after it.
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    if (mode == 1) {
        cinfo->out_color_space = JCS_YCbCr;
    } else if (cinfo->jpeg_color_space == JCS_GRAYSCALE) {
        // Greyscale by mode: 0 is expanded to RGB, 2 is quantised with dithering, 3 is quantised
        // to the nearest level, and 4 keeps the plain samples.
        cinfo->quantize_colors = mode == 2 || mode == 3 ? TRUE : FALSE;
        cinfo->desired_number_of_colors = 236;
        cinfo->two_pass_quantize = FALSE;
        cinfo->dither_mode = mode == 3 ? JDITHER_NONE : JDITHER_FS;
        if (mode == 0) cinfo->out_color_space = JCS_RGB;
    } else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        cinfo->out_color_space = JCS_CMYK;
    } else {
        cinfo->out_color_space = JCS_RGB;
    }
    // Fills in the output size and component count before decoding starts, so that Decode can
    // allocate the pixels between the two guards.
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool GuardedDecode(jpeg_decompress_struct* cinfo, Trap* trap, unsigned char* out,
                   std::size_t stride) {
    // Needs its own setjmp, because the frame of GuardedHeader is gone by now.
    if (setjmp(trap->jump) != 0) return false;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    if (cinfo->quantize_colors) {  // the colour map dies with the decompression
        for (std::size_t i = 0; i < stride * cinfo->output_height; ++i) {
            // Quantised samples are indices into the map; grey has a single component, hence row
            // 0.
            out[i] = cinfo->colormap[0][out[i]];
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// mode 0: plain RGB, 1: stored YCbCr, 2: the thumbnail maker's settings, 3: the same without
// dithering greyscale, 4: the same with greyscale as its 8-bit samples.
DecodedJpeg Decode(const unsigned char* data, std::size_t size, int mode) {
    DecodedJpeg result;
    jpeg_decompress_struct cinfo{};
    Trap trap{};
    cinfo.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Jump;
    trap.manager.emit_message = CountWarning;
    jpeg_create_decompress(&cinfo);
    if (GuardedHeader(&cinfo, &trap, data, static_cast<unsigned long>(size), mode)) {
        result.width = static_cast<int>(cinfo.output_width);
        result.height = static_cast<int>(cinfo.output_height);
        result.components = cinfo.output_components;
        result.adobeMarker = cinfo.saw_Adobe_marker != FALSE;
        const std::size_t stride = static_cast<std::size_t>(result.width) * result.components;
        result.pixels.resize(stride * result.height);
        // On an error the result keeps its size and the rows decoded so far; the rest stay zero.
        // msg_code is read only after a failure, since warnings set it too.
        if (!GuardedDecode(&cinfo, &trap, result.pixels.data(), stride)) {
            result.errorCode = trap.manager.msg_code;
        }
    } else {
        result.errorCode = trap.manager.msg_code;
    }
    result.warnings = trap.warnings;
    jpeg_destroy_decompress(&cinfo);
    return result;
}

}  // namespace

DecodedJpeg DecodeFullReference(const std::vector<unsigned char>& jpeg, bool ditherGreys) {
    return Decode(jpeg.data(), jpeg.size(), ditherGreys ? 2 : 3);
}

DecodedJpeg DecodeFullSamples(const std::vector<unsigned char>& jpeg) {
    return Decode(jpeg.data(), jpeg.size(), 4);
}

DecodedJpeg DecodeJpeg(const std::vector<unsigned char>& jpeg, bool ycc) {
    return Decode(jpeg.data(), jpeg.size(), ycc ? 1 : 0);
}

DecodedJpeg DecodeJpeg(const std::string& jpeg, bool ycc) {
    return Decode(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), ycc ? 1 : 0);
}

// An Exif APP1 payload whose first IFD holds the one entry given: tag 0x0112 (Orientation)
// unless another is named, of `type` (3 = SHORT) with `count` values.
std::string ExifBlock(int value, bool bigEndian, int type, int count, int tag) {
    // The explicit length keeps the zero bytes, which would otherwise end the string. The last
    // four header bytes are the offset of the first IFD, 8, which is right behind the header.
    std::string tiff =
        bigEndian ? std::string("MM\0*\0\0\0\x08", 8) : std::string("II*\0\x08\0\0\0", 8);
    auto put16 = [&](int v) {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v);
        tiff += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    };
    auto put32 = [&](long v) {
        if (bigEndian) {
            put16(static_cast<int>(v >> 16)), put16(static_cast<int>(v & 0xFFFF));
        } else {
            put16(static_cast<int>(v & 0xFFFF)), put16(static_cast<int>(v >> 16));
        }
    };
    put16(1);  // one entry
    put16(tag);
    put16(type);
    // type and count are written as given, but the value is stored as one SHORT whatever they say,
    // so entries with an unusual type or count can be made.
    put32(count);
    put16(value);  // a SHORT sits left-justified in the 4-byte value field
    put16(0);
    put32(0);  // no next IFD
    return std::string("Exif\0\0", 6) + tiff;
}

}  // namespace pqtest
