#include "Thumbnail.h"

#include "Failure.h"

// Placeholder until the thumbnail maker lands; replaced by the real one.
namespace pq {
ThumbnailMaker::ThumbnailMaker() = default;
ThumbnailMaker::~ThumbnailMaker() = default;
void ThumbnailMaker::MakeThumbnail(int, const std::string&, std::int32_t, std::int32_t) {
    throw Failure("thumbnails are not built yet");
}
}  // namespace pq
