#include "ThumbnailMaker.h"

#include <fcntl.h>

#include <memory>
#include <utility>

#include "run/ThumbnailStep.h"

namespace pqtest {

void ThumbnailMaker::MakeThumbnail(int dirFd, const std::string& name, std::int32_t width,
                                   std::int32_t height, bool smooth) {
    pq::ThumbnailJob job;
    job.photo = std::make_shared<pq::PhotoInput>();
    job.photo->name = name;
    job.thumbnail = pq::ThumbnailSpec(width, height, true, smooth);
    // As the run hands a job over: with a handle of the folder for the workers, or, when the
    // system gives none, with the photograph opened here.
    pq::UniqueFd forWorkers(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (forWorkers.get() >= 0) {
        job.folder = std::make_shared<const pq::UniqueFd>(std::move(forWorkers));
    } else {
        job.photo->Open(dirFd);
    }
    pq::MadeThumbnail made = pq::MakeThumbnail(job, coder_);
    pq::OutputBatch batch(dirFd);
    pq::PutThumbnailInPlace(dirFd, name, made, batch);
    batch.PutInPlace();
}

}  // namespace pqtest
