/*
 * Feeds JPEG bytes to the thumbnail coder through a real file. Make writes them into the temporary
 * folder under one fixed name, opens that file through the folder's descriptor, and calls Decode
 * before Encode on the caller's coder.
 */
#include "ThumbnailFolder.h"

#include "TestJpeg.h"
#include "files/FileIo.h"
#include "files/PhotoFile.h"

namespace pqtest {

// fd_ is opened from dir_, so dir_ must stay declared before it in the class: members are
// initialised in order of declaration.
ThumbnailFolder::ThumbnailFolder(bool smooth) : fd_(pq::EnterFolder(dir_.str())), smooth_(smooth) {}

std::vector<unsigned char> ThumbnailFolder::Make(pq::ThumbnailCoder& coder,
                                                 const std::vector<unsigned char>& jpeg, Size size,
                                                 bool autoOrient) {
    WriteFile(dir_ / "photo.jpg", jpeg);
    const pq::PhotoFile photo = pq::PhotoFile::Open(fd_.get(), "photo.jpg");
    coder.Decode(photo, {size.width, size.height, autoOrient, smooth_});
    const auto bytes = coder.Encode();
    return {bytes.begin(), bytes.end()};
}

std::vector<unsigned char> OrientedPhoto(Size size, int orientation, bool progressive) {
    TestJpegOptions options;
    options.progressive = progressive;
    options.sampling = orientation % 2 == 0 ? 420 : 422;
    options.markers = {{0xE1, ExifBlock(orientation, orientation < 5)}};
    return EncodeTestJpeg(PhotoLikePixels(size.width, size.height, 3), size.width, size.height, 3,
                          options);
}

}  // namespace pqtest
