#include "PhotoDecoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Failure.h"
#include "PointSampling.h"

namespace pq {
namespace {

// Each guard below wraps libjpeg calls that may raise an error. The error exit longjmps back
// to its setjmp, so these functions hold nothing but plain pointers and integers.

int GuardedCreate(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_create_decompress(cinfo);
    return kJpegOk;
}

int GuardedReadHeader(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, const unsigned char* data,
                      std::size_t size) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    return kJpegOk;
}

int GuardedHasMultipleScans(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, int* answer) {
    if (setjmp(trap->jump) != 0) return trap->code;
    *answer = jpeg_has_multiple_scans(cinfo) ? 1 : 0;
    return kJpegOk;
}

int GuardedStart(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_start_decompress(cinfo);
    return kJpegOk;
}

int GuardedSkip(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, JDIMENSION rows) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_skip_scanlines(cinfo, rows);
    return kJpegOk;
}

int GuardedReadRow(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, unsigned char* row) {
    if (setjmp(trap->jump) != 0) return trap->code;
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(cinfo, rows, 1);
    return kJpegOk;
}

int GuardedFinish(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_finish_decompress(cinfo);
    return kJpegOk;
}

unsigned char Scale255(unsigned a, unsigned b) {
    return static_cast<unsigned char>((a * b + 127) / 255);
}

}  // namespace

// One photograph's decompress object with the error trap it reports through.
struct PhotoDecoder::Object {
    JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    bool created = false;

    Object() {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = InstallErrorTrap(trap);
    }
    ~Object() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

PhotoDecoder::PhotoDecoder() = default;

PhotoDecoder::~PhotoDecoder() = default;

void PhotoDecoder::Check(int code) {
    if (code == kJpegOk) return;
    // Nothing of a failed photograph may reach the next one: its object goes with it.
    object_.reset();
    ThrowJpegError(code);
}

void PhotoDecoder::ReadHeader(const unsigned char* data, std::size_t size) {
    object_.reset();  // the previous photograph's object, with everything it kept
    object_ = std::make_unique<Object>();
    Check(GuardedCreate(&object_->cinfo, &object_->trap));
    object_->created = true;
    Check(GuardedReadHeader(&object_->cinfo, &object_->trap, data, size));
}

bool PhotoDecoder::HasMultipleScans() {
    if (!object_) throw std::logic_error("PhotoDecoder: no header read");
    int answer = 0;
    Check(GuardedHasMultipleScans(&object_->cinfo, &object_->trap, &answer));
    return answer != 0;
}

void PhotoDecoder::Skip(int rows) {
    if (rows > 0)
        Check(GuardedSkip(&object_->cinfo, &object_->trap, static_cast<JDIMENSION>(rows)));
}

void PhotoDecoder::ReadRow() {
    Check(GuardedReadRow(&object_->cinfo, &object_->trap, row_.data()));
}

void PhotoDecoder::SampleRow(const std::vector<int>& columns, unsigned char* out) const {
    const unsigned char* row = row_.data();
    switch (kind_) {
        case Kind::Grey: {
            const JSAMPLE* greys = object_->cinfo.colormap[0];
            for (int column : columns) {
                out[0] = out[1] = out[2] = greys[row[column]];
                out += 3;
            }
            break;
        }
        case Kind::Colour:
            for (int column : columns) {
                std::memcpy(out, row + 3 * static_cast<std::size_t>(column), 3);
                out += 3;
            }
            break;
        case Kind::Cmyk:
        case Kind::InvertedCmyk: {
            // Adobe's programs store CMYK inverted (0 = full ink) and mark the file with their
            // APP14 segment; without it the samples are ink amounts.
            const bool inverted = kind_ == Kind::InvertedCmyk;
            for (int column : columns) {
                const unsigned char* p = row + 4 * static_cast<std::size_t>(column);
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                out[0] = Scale255(c, k);
                out[1] = Scale255(m, k);
                out[2] = Scale255(y, k);
                out += 3;
            }
            break;
        }
    }
}

void PhotoDecoder::DecodeSampled(int width, int height, unsigned char* rgb) {
    if (!object_) throw std::logic_error("PhotoDecoder: no header read");
    jpeg_decompress_struct& cinfo = object_->cinfo;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.scale_num = cinfo.scale_denom = 1;
    cinfo.buffered_image = FALSE;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            kind_ = Kind::Grey;
            cinfo.out_color_space = JCS_GRAYSCALE;
            cinfo.quantize_colors = TRUE;
            cinfo.desired_number_of_colors = 236;
            cinfo.two_pass_quantize = FALSE;
            cinfo.dither_mode = JDITHER_FS;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            kind_ = cinfo.saw_Adobe_marker ? Kind::InvertedCmyk : Kind::Cmyk;
            cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            // YCbCr, RGB, and anything libjpeg cannot turn into RGB, which it then refuses.
            kind_ = Kind::Colour;
            cinfo.out_color_space = JCS_RGB;
            break;
    }
    Check(GuardedStart(&cinfo, &object_->trap));

    const int sourceWidth = static_cast<int>(cinfo.output_width);
    const int sourceHeight = static_cast<int>(cinfo.output_height);
    row_.resize(static_cast<std::size_t>(sourceWidth) * cinfo.output_components);
    const bool keep = width > 0 && height > 0;
    const std::vector<int> rows = SourceIndices(keep ? height : 0, sourceHeight);
    const std::vector<int> columns = SourceIndices(keep ? width : 0, sourceWidth);
    const std::size_t stride = static_cast<std::size_t>(keep ? width : 0) * 3;

    // The dithering of the greyscale quantiser carries its error from row to row, so a
    // skipped row would change the rows after it: greyscale photographs read every row.
    const bool maySkip = kind_ != Kind::Grey;
    auto advanceTo = [&](int sourceRow) {
        if (maySkip) {
            Skip(sourceRow - static_cast<int>(cinfo.output_scanline));
        } else {
            while (static_cast<int>(cinfo.output_scanline) < sourceRow) ReadRow();
        }
    };

    for (int t = 0; t < static_cast<int>(rows.size());) {
        const int sourceRow = rows[static_cast<std::size_t>(t)];
        advanceTo(sourceRow);
        ReadRow();
        unsigned char* first = rgb + stride * static_cast<std::size_t>(t);
        SampleRow(columns, first);
        // Growing repeats a photograph row in the next thumbnail rows.
        for (++t;
             t < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(t)] == sourceRow;
             ++t) {
            std::memcpy(rgb + stride * static_cast<std::size_t>(t), first, stride);
        }
    }

    // Read on to the end: a fault in the data after the last kept row must fail as it does in
    // a full decode. libjpeg's skip straight to the end would leave that data unread, so skip
    // to the last row, read it, and let the decompression finish.
    if (static_cast<int>(cinfo.output_scanline) < sourceHeight) {
        advanceTo(sourceHeight - 1);
        ReadRow();
    }
    Check(GuardedFinish(&cinfo, &object_->trap));
    object_.reset();  // done with this photograph: free its memory now
}

}  // namespace pq
