#pragma once

#include <cstdint>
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
    void MakeThumbnail(int dirFd, const std::string& name, std::int32_t width,
                       std::int32_t height);

    bool progressive() const { return progressive_; }

private:
    bool progressive_ = false;
};

}  // namespace pq
