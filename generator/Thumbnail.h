#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pq {

// The folder run's JPEG image object: one per run, it makes every thumbnail of that run.
// It keeps the progressive flag from one photograph to the next (an empty photograph
// leaves it as it was) and any buffers that the thumbnails of a run can share.
class ThumbnailMaker {
  public:
    ThumbnailMaker();
    ~ThumbnailMaker();
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // Writes "thumb_" + name into the folder: the photograph point-sampled to exactly
    // width x height pixels, JPEG quality 90. Failures are thrown as pq::Failure.
    void MakeThumbnail(int dirFd, const std::string& name, std::int32_t width, std::int32_t height);

    bool progressive() const { return progressive_; }

  private:
    struct Coders;

    void SizeWorkPicture(std::int32_t width, std::int32_t height);

    bool progressive_ = false;
    std::unique_ptr<Coders> coders_;
    // The work picture: width x height pixels of red, green, blue, top row first. Made at the
    // first photograph that needs it and shared by every thumbnail of the same size.
    std::unique_ptr<unsigned char[]> picture_;
    std::size_t pictureSize_ = 0;
};

}  // namespace pq
