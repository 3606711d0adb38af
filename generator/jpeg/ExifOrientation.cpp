#include "jpeg/ExifOrientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <cstring>

namespace pq {
namespace {

constexpr unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// The next byte of the datastream. Our sources never suspend: at the end of the data they
// hand libjpeg an end of image marker, as libjpeg's own sources do.
int NextByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

// libjpeg's marker processor for APP1. It reads and drops each segment as libjpeg's own
// handler of unknown segments would (a length below 2 counts as an empty segment, never a
// failure), so a photo decodes exactly as it did before, and keeps the first Exif segment.
boolean ReadApp1(j_decompress_ptr cinfo) {
    auto* segment = static_cast<ExifSegment*>(cinfo->client_data);
    long length = NextByte(cinfo) << 8;
    length += NextByte(cinfo);
    length -= 2;
    if (length <= 0) return TRUE;

    jpeg_source_mgr* src = cinfo->src;
    const bool keep = !segment->found;
    std::size_t kept = 0;
    while (length > 0) {
        if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
        const std::size_t piece = std::min<std::size_t>(src->bytes_in_buffer, length);
        if (keep) {
            std::memcpy(segment->bytes + kept, src->next_input_byte, piece);
            kept += piece;
        }
        src->next_input_byte += piece;
        src->bytes_in_buffer -= piece;
        length -= static_cast<long>(piece);
    }
    if (keep && kept >= sizeof kExifHeader &&
        std::memcmp(segment->bytes, kExifHeader, sizeof kExifHeader) == 0) {
        segment->found = true;
        segment->size = kept;
    }
    return TRUE;
}

}  // namespace

void KeepExifSegment(j_decompress_ptr cinfo, ExifSegment* segment) {
    segment->found = false;
    segment->size = 0;
    cinfo->client_data = segment;
    jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, ReadApp1);
}

std::string TurnedThumbnailComment(int orientation) {
    return "Pixelquarry: turned as Exif orientation " + std::to_string(orientation);
}

std::string ThumbnailComment(int orientation, bool smooth) {
    if (!smooth) return orientation != 1 ? TurnedThumbnailComment(orientation) : "";
    std::string comment = "Pixelquarry: area average";
    if (orientation != 1) comment += ", turned as Exif orientation " + std::to_string(orientation);
    return comment;
}

int ExifOrientation(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < sizeof kExifHeader) return 1;
    ExifData* exif = exif_data_new();
    if (exif == nullptr) return 1;
    // Read the tags as they stand: libexif's default option adds missing entries and rewrites
    // odd ones, work for nothing here.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, data, static_cast<unsigned int>(size));
    int orientation = 1;
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->data != nullptr && entry->size >= 2) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8) orientation = value;
    }
    exif_data_unref(exif);
    return orientation;
}

std::string ExifDateTaken(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < sizeof kExifHeader) return "";
    ExifData* exif = exif_data_new();
    if (exif == nullptr) return "";
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, data, static_cast<unsigned int>(size));
    std::string value;
    ExifEntry* entry =
        exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (entry != nullptr && entry->format == EXIF_FORMAT_ASCII && entry->data != nullptr &&
        entry->size >= 16) {
        value.assign(reinterpret_cast<const char*>(entry->data), 16);
    }
    exif_data_unref(exif);
    // Only digits where digits belong: the date goes into a page as text.
    static constexpr char kForm[] = "dddd:dd:dd dd:dd";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const bool digit = value[i] >= '0' && value[i] <= '9';
        if (kForm[i] == 'd' ? !digit : value[i] != kForm[i]) return "";
    }
    if (value.empty() || value.compare(0, 4, "0000") == 0) return "";
    value[4] = '-';
    value[7] = '-';
    return value;
}

TurnedLines TurnedLinesFor(int width, int height, int orientation) {
    const bool swapped = SwapsSides(orientation);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    return {swapped,
            orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7,
            orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8,
            swapped ? width : height,
            swapped ? height : width,
            stride,
            swapped ? 3 : stride,
            swapped ? stride : 3};
}

}  // namespace pq
