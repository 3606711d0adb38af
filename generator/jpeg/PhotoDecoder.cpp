#include "jpeg/PhotoDecoder.h"

#include <jerror.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#include <pixelquarry/Failure.h>

#include "base/Limits.h"
#include "jpeg/AreaAveraging.h"
#include "jpeg/BlockSkipping.h"
#include "jpeg/BoxAverager.h"
#include "jpeg/ColourProfile.h"
#include "jpeg/DescriptorSource.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/PointSampling.h"

namespace pq {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

// Watches the scans of a photo coded in several of them, which libjpeg reads into memory
// before the first row comes out. Each scan may pass over every block of its components, so
// both the number of scans and the blocks they pass over are bounded, and a photo over either
// bound stops as soon as the scan that crosses it begins, before its data is decoded.
struct ScanWatch {
    jpeg_progress_mgr manager;  // first member: libjpeg hands back a pointer to it
    bool multiScan;             // a single scan passes over each block once: nothing to watch
    int lastScan;
    std::int64_t blocks;
};

// libjpeg calls this before each piece of input it absorbs, and once per output row.
void WatchScans(j_common_ptr common) {
    if (!common->is_decompressor) return;
    j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ScanWatch* watch = reinterpret_cast<ScanWatch*>(cinfo->progress);
    if (!watch->multiScan || cinfo->input_scan_number == watch->lastScan) return;
    watch->lastScan = cinfo->input_scan_number;
    if (watch->lastScan > kLargestScanCount) ExitThroughTrap(common, kJpegTooManyScans);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* component = cinfo->cur_comp_info[i];
        watch->blocks += static_cast<std::int64_t>(component->width_in_blocks) *
                         static_cast<std::int64_t>(component->height_in_blocks);
    }
    if (watch->blocks > kLargestScanBlocks) ExitThroughTrap(common, kJpegTooMuchScanWork);
}

// More guards (see JpegErrorTrap.h) of the calls only the photo decoder makes.

int GuardedMemorySource(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap,
                        const unsigned char* data, std::size_t size) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));  // refuses 0 bytes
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

// The ICC profile of the header read, reassembled from its APP2 segments by libjpeg into memory
// that the caller frees with free(); null without one, or when its segments are damaged.
int GuardedReadIcc(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, JOCTET** profile,
                   unsigned int* length) {
    if (setjmp(trap->jump) != 0) return trap->code;
    if (!jpeg_read_icc_profile(cinfo, profile, length)) *profile = nullptr;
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
    ScanWatch scans;
    DescriptorSource file{};
    ExifSegment exif;
    BlockSkipping skipping;
    bool created = false;

    Object() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&scans, 0, sizeof scans);
        cinfo.err = InstallErrorTrap(trap);
    }
    ~Object() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

PhotoDecoder::PhotoDecoder(std::int64_t largestDitheredPixels)
    : largestDitheredPixels_(largestDitheredPixels) {}

PhotoDecoder::~PhotoDecoder() = default;

void PhotoDecoder::Check(int code) {
    if (code == kJpegOk) return;
    // Nothing of a failed photograph may reach the next one: its object goes with it.
    const JpegErrorCause cause = CauseOf(object_->trap, code);
    object_.reset();
    ThrowJpegError(cause);
}

void PhotoDecoder::Begin() {
    damage_.clear();
    object_.reset();  // the previous photograph's object, with everything it kept
    object_ = std::make_unique<Object>();
    Object& o = *object_;
    Check(GuardedCreate(&o.cinfo, &o.trap));
    o.created = true;
    // No backing store exists, so a photo whose coefficients do not fit fails at once. Set
    // here, it also overrides the JPEGMEM environment variable.
    o.cinfo.mem->max_memory_to_use = static_cast<long>(kDecoderMemoryBytes);
    o.scans.manager.progress_monitor = WatchScans;
    o.cinfo.progress = &o.scans.manager;
    KeepExifSegment(&o.cinfo, &o.exif);
    // An ICC profile is split over APP2 segments of at most 64 KiB each.
    jpeg_save_markers(&o.cinfo, JPEG_APP0 + 2, 0xFFFF);
}

void PhotoDecoder::ReadHeader(const unsigned char* data, std::size_t size) {
    Begin();
    Check(GuardedMemorySource(&object_->cinfo, &object_->trap, data, size));
    Check(GuardedReadHeader(&object_->cinfo, &object_->trap));
}

void PhotoDecoder::ReadHeader(int fd, std::int64_t limit) {
    Begin();
    if (!readBuffer_) readBuffer_ = std::make_unique<unsigned char[]>(kReadPiece);
    UseDescriptorSource(&object_->cinfo, object_->file, fd, {readBuffer_.get(), kReadPiece}, limit);
    Check(GuardedReadHeader(&object_->cinfo, &object_->trap));
}

bool PhotoDecoder::HasMultipleScans() {
    if (!object_) throw std::logic_error("PhotoDecoder: no header read");
    int answer = 0;
    Check(GuardedHasMultipleScans(&object_->cinfo, &object_->trap, &answer));
    return answer != 0;
}

int PhotoDecoder::Orientation() const {
    if (!object_ || !object_->exif.found) return 1;
    return ExifOrientation(object_->exif.bytes, object_->exif.size);
}

// libjpeg-turbo (2.1.5 at least) hands back wrong rows after a skip that starts inside a row
// group of a photo with vertically subsampled components when it decodes without context rows
// (4:4:4 stored with factors 1x2, 4:1:0, 4:2:0 photos 2 to 4 pixels wide): its skip assumes
// it starts at a group's first row. So a skip always starts on a group boundary, reading the
// rows up to it; that is at most max_v_samp_factor - 1 rows per skip.
void PhotoDecoder::Skip(int rows) {
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const int group = std::max(cinfo.max_v_samp_factor, 1);
    while (rows > 0 && static_cast<int>(cinfo.output_scanline) % group != 0) {
        ReadRow();
        --rows;
    }
    if (rows > 0)
        Check(GuardedSkip(&object_->cinfo, &object_->trap, static_cast<JDIMENSION>(rows)));
}

void PhotoDecoder::ReadRow() {
    Check(GuardedReadRow(&object_->cinfo, &object_->trap, row_.data()));
}

void PhotoDecoder::SampleLine(const std::vector<int>& columns, unsigned char* out,
                              std::size_t step) {
    // The samples of the pixels at `columns` as decoded, one pixel after the other; grey
    // levels through the quantiser's map when it is used (not for averaged thumbnails).
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const auto samples = static_cast<std::size_t>(cinfo.out_color_components);
    const std::size_t count = columns.size();
    raw_.resize(count * samples);
    const JSAMPLE* greys =
        layout_ == SampleLayout::Grey && cinfo.quantize_colors ? cinfo.colormap[0] : nullptr;
    const unsigned char* row = row_.data();
    unsigned char* raw = raw_.data();
    for (int column : columns) {
        const unsigned char* p = row + samples * static_cast<std::size_t>(column);
        if (greys != nullptr) {
            *raw++ = greys[p[0]];
        } else {
            std::memcpy(raw, p, samples);
            raw += samples;
        }
    }
    // Then into sRGB: through the photo's colour profile when it has one other than sRGB,
    // otherwise by the layout's own rule.
    if (toSrgb_) {
        converted_.resize(count * 3);
        ConvertToSrgb(*toSrgb_, raw_.data(), converted_.data(), count);
        for (std::size_t k = 0; k < count; ++k) std::memcpy(out + step * k, &converted_[3 * k], 3);
        return;
    }
    raw = raw_.data();
    switch (layout_) {
        case SampleLayout::Grey:
            for (std::size_t k = 0; k < count; ++k, out += step) out[0] = out[1] = out[2] = raw[k];
            break;
        case SampleLayout::Rgb:
            for (std::size_t k = 0; k < count; ++k, out += step) std::memcpy(out, raw + 3 * k, 3);
            break;
        case SampleLayout::Cmyk:
        case SampleLayout::InvertedCmyk: {
            // ChooseOutputColours reads every CMYK photo as Adobe's inverted form; the plain
            // ink amounts are converted all the same, as the layout says.
            const bool inverted = layout_ == SampleLayout::InvertedCmyk;
            for (std::size_t k = 0; k < count; ++k, out += step) {
                const unsigned char* p = raw + 4 * k;
                unsigned c = p[0], m = p[1], y = p[2], b = p[3];
                if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, b = 255 - b;
                out[0] = Scale255(c, b);
                out[1] = Scale255(m, b);
                out[2] = Scale255(y, b);
            }
            break;
        }
    }
}

void PhotoDecoder::ChooseProfileTransform() {
    toSrgb_.reset();
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    Check(GuardedReadIcc(&object_->cinfo, &object_->trap, &profile, &length));
    if (profile == nullptr) return;
    try {
        toSrgb_ = TransformToSrgb(std::span<const unsigned char>(profile, length), layout_);
    } catch (...) {
        std::free(profile);
        throw;
    }
    std::free(profile);  // libjpeg allocated it with malloc
}

void PhotoDecoder::DecodeSampled(int width, int height, unsigned char* rgb, int orientation) {
    if (!object_) throw std::logic_error("PhotoDecoder: no header read");
    ChooseOutputColours();
    // Colours are managed only for pixels that are kept.
    toSrgb_.reset();
    if (width > 0 && height > 0) ChooseProfileTransform();
    Start();
    SampleRows(width, height, orientation, rgb);
    Finish(true);
}

void PhotoDecoder::DecodeAveraged(int width, int height, unsigned char* rgb, int orientation) {
    if (!object_) throw std::logic_error("PhotoDecoder: no header read");
    if (width <= 0 || height <= 0) {
        DecodeSampled(0, 0, nullptr);  // nothing kept, the photo decoded for its failures
        return;
    }
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const bool swapped = SwapsSides(orientation);
    StartAveraged(ScaleEighthsFor(static_cast<int>(cinfo.image_width),
                                  static_cast<int>(cinfo.image_height), swapped ? height : width,
                                  swapped ? width : height));
    AverageRows(width, height, orientation, rgb);
    Finish(true);
}

void PhotoDecoder::StartAveraged(int eighths) {
    ChooseOutputColours(true);
    toSrgb_.reset();
    ChooseProfileTransform();
    object_->cinfo.scale_num = static_cast<unsigned>(eighths);
    object_->cinfo.scale_denom = 8;
    Start();
}

void PhotoDecoder::Start() {
    object_->scans.multiScan = HasMultipleScans();
    Check(GuardedStart(&object_->cinfo, &object_->trap));
}

void PhotoDecoder::Finish(bool keepDamage) {
    ReadToTheEnd();
    Check(GuardedFinish(&object_->cinfo, &object_->trap));
    if (keepDamage) damage_ = DamageOf(object_->trap);
    object_.reset();  // done with this photograph: free its memory now
    toSrgb_.reset();
}

void PhotoDecoder::ChooseOutputColours(bool averaged) {
    jpeg_decompress_struct& cinfo = object_->cinfo;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.scale_num = cinfo.scale_denom = 1;
    cinfo.buffered_image = FALSE;
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            layout_ = SampleLayout::Grey;
            cinfo.out_color_space = JCS_GRAYSCALE;
            // An average of dithered levels would only add their noise to it.
            cinfo.quantize_colors = averaged ? FALSE : TRUE;
            cinfo.desired_number_of_colors = 236;
            cinfo.two_pass_quantize = FALSE;
            cinfo.dither_mode = JDITHER_FS;
            if (static_cast<std::int64_t>(cinfo.image_width) * cinfo.image_height >
                largestDitheredPixels_) {
                cinfo.dither_mode = JDITHER_NONE;  // see kLargestDitheredPixels
            }
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            // libjpeg hands four-component samples over as stored, and says only whether the
            // file has Adobe's APP14 segment; what the samples mean is the reader's choice.
            // Adobe's programs store CMYK inverted (255 = no ink), and nearly every CMYK JPEG
            // comes from them, also those whose marker was lost on the way: Chromium and
            // Firefox read every CMYK JPEG as inverted, marker or not, and a thumbnail must
            // look as the photograph does in the gallery.
            layout_ = SampleLayout::InvertedCmyk;
            cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            // YCbCr, RGB, and anything libjpeg cannot turn into RGB, which it then refuses.
            layout_ = SampleLayout::Rgb;
            cinfo.out_color_space = JCS_RGB;
            break;
    }
}

void PhotoDecoder::AdvanceTo(int sourceRow) {
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    // The dithering of the greyscale quantiser carries its error from row to row, so a
    // skipped row would change the rows after it: dithered photographs read every row.
    const bool maySkip = layout_ != SampleLayout::Grey || !cinfo.quantize_colors ||
                         cinfo.dither_mode == JDITHER_NONE;
    if (maySkip) {
        Skip(sourceRow - static_cast<int>(cinfo.output_scanline));
    } else {
        while (static_cast<int>(cinfo.output_scanline) < sourceRow) ReadRow();
    }
}

// The thumbnail is the turned picture sampled to width x height. Turning only exchanges and
// mirrors rows and columns, so every thumbnail line along one side copies one photograph row:
// a thumbnail row when the sides stay (orientations 1 to 4), a thumbnail column when they swap
// (5 to 8). The photograph is read top to bottom once, and each row it reads is copied into
// every thumbnail line that takes it.
void PhotoDecoder::SampleRows(int width, int height, int orientation, unsigned char* rgb) {
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const int sourceWidth = static_cast<int>(cinfo.output_width);
    const int sourceHeight = static_cast<int>(cinfo.output_height);
    row_.resize(static_cast<std::size_t>(sourceWidth) * cinfo.output_components);
    if (width <= 0 || height <= 0) return;

    const auto [swapped, mirrorRows, mirrorColumns, lines, along, stride, lineStep, pixelStep] =
        TurnedLinesFor(width, height, orientation);
    std::vector<int> rows = SourceIndices(lines, sourceHeight);
    std::vector<int> columns = SourceIndices(along, sourceWidth);
    if (mirrorRows) {
        for (int& row : rows) row = sourceHeight - 1 - row;
    }
    if (mirrorColumns) {
        for (int& column : columns) column = sourceWidth - 1 - column;
    }
    const bool dithered =
        layout_ == SampleLayout::Grey && object_->cinfo.dither_mode != JDITHER_NONE;
    object_->skipping.Install(&object_->cinfo, rows, columns, dithered);

    // The lines in the order the photograph gives their rows: mirrored rows come bottom first.
    std::vector<int> order(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i)
        order[static_cast<std::size_t>(i)] = mirrorRows ? lines - 1 - i : i;

    for (std::size_t i = 0; i < order.size();) {
        const int line = order[i];
        const int sourceRow = rows[static_cast<std::size_t>(line)];
        AdvanceTo(sourceRow);
        ReadRow();
        unsigned char* first = rgb + lineStep * static_cast<std::size_t>(line);
        SampleLine(columns, first, pixelStep);
        // Growing repeats a photograph row in the next thumbnail lines.
        for (++i; i < order.size() && rows[static_cast<std::size_t>(order[i])] == sourceRow; ++i) {
            unsigned char* copy = rgb + lineStep * static_cast<std::size_t>(order[i]);
            if (!swapped) {
                std::memcpy(copy, first, stride);
                continue;
            }
            for (int k = 0; k < along; ++k) {
                std::memcpy(copy + pixelStep * static_cast<std::size_t>(k),
                            first + pixelStep * static_cast<std::size_t>(k), 3);
            }
        }
    }
}

const unsigned char* PhotoDecoder::ConvertedRow() {
    if (layout_ == SampleLayout::Rgb && !toSrgb_) return row_.data();
    const std::size_t width = object_->cinfo.output_width;
    if (everyColumn_.size() != width) {
        everyColumn_.resize(width);
        for (std::size_t i = 0; i < width; ++i) everyColumn_[i] = static_cast<int>(i);
    }
    rgbRow_.resize(width * 3);
    SampleLine(everyColumn_, rgbRow_.data(), 3);
    return rgbRow_.data();
}

// Every decoded pixel is converted to RGB as a sampled one would be, then summed by one
// BoxAverager, so the thumbnail pixel is the mean of the colours the photograph shows, and the
// conversions (CMYK, the colour profile) are the default mode's own. The photograph is read top
// to bottom once, skipping the rows no box takes.
void PhotoDecoder::AverageRows(int width, int height, int orientation, unsigned char* rgb) {
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const int decodedWidth = static_cast<int>(cinfo.output_width);
    const int decodedHeight = static_cast<int>(cinfo.output_height);
    row_.resize(static_cast<std::size_t>(decodedWidth) * cinfo.output_components);
    // Greys without a profile are summed as one sample, and repeated at the end.
    const bool grey = layout_ == SampleLayout::Grey && !toSrgb_;
    BoxAverager averager(width, height, orientation, static_cast<int>(cinfo.image_width),
                         static_cast<int>(cinfo.image_height), decodedWidth, decodedHeight,
                         static_cast<int>(cinfo.scale_num), grey ? 1 : 3, rgb);
    for (int row = averager.NextRow(); row >= 0; row = averager.NextRow()) {
        AdvanceTo(row);
        ReadRow();
        averager.Take(row, grey ? row_.data() : ConvertedRow());
    }
}

// A fault in the data after the last kept row must fail as it does in a full decode.
// libjpeg's skip straight to the end would leave that data unread, so skip to the last row,
// read it, and let the decompression finish.
void PhotoDecoder::ReadToTheEnd() {
    const int sourceHeight = static_cast<int>(object_->cinfo.output_height);
    if (static_cast<int>(object_->cinfo.output_scanline) < sourceHeight) {
        AdvanceTo(sourceHeight - 1);
        ReadRow();
    }
}

}  // namespace pq

namespace pq {

std::string PhotoDecoder::DateTaken() const {
    if (!object_ || !object_->exif.found) return "";
    return ExifDateTaken(object_->exif.bytes, object_->exif.size);
}

int PhotoDecoder::StoredWidth() const {
    return object_ ? static_cast<int>(object_->cinfo.image_width) : 0;
}

int PhotoDecoder::StoredHeight() const {
    return object_ ? static_cast<int>(object_->cinfo.image_height) : 0;
}

void PhotoDecoder::DecodeAveragedPictures(const std::vector<AveragedPicture>& pictures,
                                          int orientation) {
    if (!object_) throw std::logic_error("PhotoDecoder: no header read");
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const bool swapped = SwapsSides(orientation);
    std::int64_t along = 1, lines = 1;  // the largest picture's sides over the stored ones
    for (const AveragedPicture& picture : pictures) {
        along = std::max<std::int64_t>(along, swapped ? picture.height : picture.width);
        lines = std::max<std::int64_t>(lines, swapped ? picture.width : picture.height);
    }
    int eighths = 8;
    for (int e = 1; e < 8; ++e) {
        if ((std::int64_t{cinfo.image_width} * e + 7) / 8 >= along &&
            (std::int64_t{cinfo.image_height} * e + 7) / 8 >= lines) {
            eighths = e;
            break;
        }
    }
    StartAveraged(eighths);
    AveragePictureRows(pictures, orientation);
    Finish(false);
}

// Every decoded row is read, in order, and goes to each picture's averager.
void PhotoDecoder::AveragePictureRows(const std::vector<AveragedPicture>& pictures,
                                      int orientation) {
    const jpeg_decompress_struct& cinfo = object_->cinfo;
    const int decodedWidth = static_cast<int>(cinfo.output_width);
    const int decodedHeight = static_cast<int>(cinfo.output_height);
    row_.resize(static_cast<std::size_t>(decodedWidth) * cinfo.output_components);
    const bool grey = layout_ == SampleLayout::Grey && !toSrgb_;
    std::vector<BoxAverager> averagers;
    averagers.reserve(pictures.size());
    for (const AveragedPicture& picture : pictures) {
        averagers.emplace_back(picture.width, picture.height, orientation,
                               static_cast<int>(cinfo.image_width),
                               static_cast<int>(cinfo.image_height), decodedWidth, decodedHeight,
                               static_cast<int>(cinfo.scale_num), grey ? 1 : 3, picture.rgb);
    }
    for (int row = 0; row < decodedHeight; ++row) {
        ReadRow();
        const unsigned char* pixels = grey ? row_.data() : ConvertedRow();
        for (BoxAverager& averager : averagers) averager.Take(row, pixels);
    }
}

}  // namespace pq
