#include "ThumbnailFailure.h"

#include <pixelquarry/Failure.h>

#include "TempFolder.h"
#include "ThumbnailMaker.h"
#include "files/FileIo.h"

namespace pqtest {

std::string ThumbnailFailureFor(const std::string& photoBytes) {
    TempFolder folder;
    WriteFile(folder / "photo.jpg", photoBytes);
    pq::UniqueFd dir = pq::EnterFolder(folder.str());
    try {
        pqtest::ThumbnailMaker().MakeThumbnail(dir.get(), "photo.jpg", 90, 90);
    } catch (const pq::Failure& failure) {
        return failure.what();
    }
    return {};
}

}  // namespace pqtest
