#include "ThumbnailFolder.h"

#include "files/FileIo.h"
#include "files/PhotoFile.h"

namespace pqtest {

ThumbnailFolder::ThumbnailFolder(bool smooth) : fd_(pq::EnterFolder(dir_.str())), smooth_(smooth) {}

std::vector<unsigned char> ThumbnailFolder::Make(pq::ThumbnailCoder& coder,
                                                 const std::vector<unsigned char>& jpeg, Size size,
                                                 bool autoOrient) {
    WriteFile(dir_ / "photo.jpg", jpeg);
    const pq::PhotoFile photo = pq::PhotoFile::Open(fd_.get(), "photo.jpg");
    coder.Decode(photo, size.width, size.height, autoOrient, smooth_);
    const auto bytes = coder.Encode();
    return {bytes.begin(), bytes.end()};
}

}  // namespace pqtest
