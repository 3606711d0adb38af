/*
 * Reads a JPEG's header through libjpeg and keeps the result for the accessors. Each Read builds a
 * new decompress object in the shared state: error trap, creation, segment handlers, file source,
 * then the guarded header calls. A libjpeg error in those calls makes Read return false, and the
 * object lives on until the next Read or the destructor.
 */
#include "jpeg/JpegHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "jpeg/DescriptorSource.h"

namespace pq {
namespace {

// Headers are read in pieces of this size: a few of them hold a header whatever the size of
// the photograph.
constexpr std::size_t kHeaderPiece = 4096;

}  // namespace

// libjpeg keeps pointers to the trap, source and Exif members, so they must stay at one address
// while cinfo exists.
struct JpegHeaderReader::State {
    KeptSegments keep;
    JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    DescriptorSource source{};
    unsigned char buffer[kHeaderPiece];
    ExifSegment exif;
    bool created = false;
    bool multipleScans = false;

    void Destroy() {
        if (created) jpeg_destroy_decompress(&cinfo);
        // Cleared so that a later Read or the destructor does not destroy the same object twice.
        created = false;
    }
};

JpegHeaderReader::JpegHeaderReader(KeptSegments keep) : state_(std::make_unique<State>()) {
    state_->keep = keep;
}

JpegHeaderReader::~JpegHeaderReader() { state_->Destroy(); }

bool JpegHeaderReader::Read(int fd, std::int64_t mostBytesRead) {
    State& s = *state_;
    s.Destroy();
    s.multipleScans = false;
    s.exif.found = false;
    s.exif.size = 0;
    // Must precede setting err, which it would wipe.
    std::memset(&s.cinfo, 0, sizeof s.cinfo);
    s.cinfo.err = InstallErrorTrap(s.trap);
    if (GuardedCreate(&s.cinfo, &s.trap) != kJpegOk) return false;
    s.created = true;
    if (s.keep.exif) KeepExifSegment(&s.cinfo, &s.exif);
    if (s.keep.commentBytes > 0) jpeg_save_markers(&s.cinfo, JPEG_COM, s.keep.commentBytes);
    struct stat st {};
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::fstat(fd, &st) != 0) return false;
    UseDescriptorSource(&s.cinfo, s.source, fd, s.buffer, st.st_size);
    s.source.readBudget = mostBytesRead;
    int scans = 0;
    // The scan question needs a header already read; after a failure scans stays 0.
    const bool read = GuardedReadHeader(&s.cinfo, &s.trap) == kJpegOk &&
                      GuardedHasMultipleScans(&s.cinfo, &s.trap, &scans) == kJpegOk;
    s.multipleScans = scans != 0;
    return read;
}

const jpeg_decompress_struct& JpegHeaderReader::Header() const { return state_->cinfo; }

bool JpegHeaderReader::MultipleScans() const { return state_->multipleScans; }

const ExifSegment& JpegHeaderReader::Exif() const { return state_->exif; }

}  // namespace pq
