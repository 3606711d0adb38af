#include "run/UpToDate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/FileIo.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/JpegHeader.h"
#include "pages/Pages.h"

namespace pq {
namespace {

constexpr unsigned kLongestComment = 128;

// The first comment segment of the header read last, or "" without one.
std::string FirstComment(const jpeg_decompress_struct& header) {
    for (jpeg_saved_marker_ptr marker = header.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_COM) {
            return std::string(reinterpret_cast<const char*>(marker->data), marker->data_length);
        }
    }
    return "";
}

// Whether a thumbnail's comment is that of an area-averaged one, however it is turned.
bool SaysSmooth(const std::string& comment) {
    const std::string smooth = ThumbnailComment(1, true);
    return comment.compare(0, smooth.size(), smooth) == 0;
}

// A complete JPEG ends with its end of image marker; a thumbnail cut short by a crash or a
// full disk does not.
bool EndsWithEndOfImage(int fd, const struct stat& st) {
    unsigned char end[2] = {0, 0};
    return st.st_size >= 4 && ::pread(fd, end, 2, st.st_size - 2) == 2 && end[0] == 0xFF &&
           end[1] == JPEG_EOI;
}

// Whether the header is that of a picture of the format's sides in three YCbCr components, as a
// run's thumbnails are.
bool HasColourSize(const jpeg_decompress_struct& header, const ThumbnailSpec& format) {
    return header.image_width == static_cast<JDIMENSION>(format.width()) &&
           header.image_height == static_cast<JDIMENSION>(format.height()) &&
           header.num_components == 3 && header.jpeg_color_space == JCS_YCbCr;
}

bool NewerThan(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

const char* ThumbnailStateName(ThumbnailState state) {
    switch (state) {
        case ThumbnailState::UpToDate:
            return "up to date";
        case ThumbnailState::Missing:
            return "missing";
        case ThumbnailState::NotNewer:
            return "not newer than the photograph";
        case ThumbnailState::NotAJpeg:
            return "not a whole JPEG";
        case ThumbnailState::WrongSize:
            return "wrong size";
        case ThumbnailState::WrongKind:
            return "wrong kind";
        case ThumbnailState::OtherTurn:
            return "turned otherwise";
        case ThumbnailState::OtherSampling:
            return "sampled otherwise";
        case ThumbnailState::PhotoUnreadable:
            return "photograph unreadable";
        case ThumbnailState::SizeNotCodable:
            return "size not codable";
    }
    return "?";
}

// A photograph's orientation, and the comment that marks a turned thumbnail; ours is short, so
// a longer comment is kept only in part and never matches.
ThumbnailChecker::ThumbnailChecker()
    : reader_(std::make_unique<JpegHeaderReader>(
          KeptSegments{.exif = true, .commentBytes = kLongestComment})) {}

ThumbnailChecker::~ThumbnailChecker() = default;

ThumbnailState ThumbnailChecker::Check(int dirFd, const std::string& photoName,
                                       const ThumbnailSpec& format) {
    // A run writes an empty file for these sizes, or fails: neither is worth keeping.
    if (!format.codable()) return ThumbnailState::SizeNotCodable;

    // The run replaces whatever stands at the thumbnail's name, links included, so only a
    // regular file of that name can be the thumbnail.
    const RegularFile thumbFile = OpenRegularFile(dirFd, ThumbnailName(photoName), Links::Refuse);
    const UniqueFd& thumb = thumbFile.fd;
    const struct stat& thumbStat = thumbFile.status;
    if (thumb.get() < 0) return ThumbnailState::Missing;
    const RegularFile photoFile = OpenRegularFile(dirFd, photoName, Links::Follow);
    const UniqueFd& photo = photoFile.fd;
    const struct stat& photoStat = photoFile.status;
    if (photo.get() < 0) return ThumbnailState::PhotoUnreadable;
    if (!NewerThan(thumbStat, photoStat)) return ThumbnailState::NotNewer;
    if (!EndsWithEndOfImage(thumb.get(), thumbStat)) return ThumbnailState::NotAJpeg;

    if (!reader_->Read(thumb.get())) return ThumbnailState::NotAJpeg;
    const jpeg_decompress_struct& header = reader_->Header();
    if (!HasColourSize(header, format)) return ThumbnailState::WrongSize;
    // Our thumbnails are Huffman coded; an arithmetic-coded one was made by something else.
    if (header.arith_code) return ThumbnailState::WrongKind;
    const bool thumbProgressive = header.progressive_mode != 0;
    const std::string thumbComment = FirstComment(header);

    if (!reader_->Read(photo.get())) return ThumbnailState::PhotoUnreadable;
    if (thumbProgressive != reader_->MultipleScans()) return ThumbnailState::WrongKind;
    const ExifSegment& exif = reader_->Exif();
    const int orientation =
        format.autoOrient() && exif.found ? ExifOrientation(exif.bytes, exif.size) : 1;
    const std::string wanted = ThumbnailComment(orientation, format.smooth());
    if (SaysSmooth(thumbComment) != format.smooth()) return ThumbnailState::OtherSampling;
    if (thumbComment != wanted) return ThumbnailState::OtherTurn;
    return ThumbnailState::UpToDate;
}

}  // namespace pq
