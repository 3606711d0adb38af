#pragma once

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "jpeg/Thumbnail.h"
#include "run/ThumbnailStep.h"

// Writes "thumb_" + name into the folder `dirFd` the way a folder run makes each thumbnail:
// the worker's pq::MakeThumbnail with the coder (its thumbnail written to a temporary file and
// flushed on a thread of its own), then pq::PutThumbnailInPlace. Fails as the run does.
inline void MakeThumbnailAsARunDoes(pq::ThumbnailCoder& coder, int dirFd, const std::string& name,
                                    std::int32_t width, std::int32_t height) {
    pq::ThumbnailJob job;
    job.photo = std::make_shared<pq::PhotoInput>();
    job.photo->name = name;
    job.width = width;
    job.height = height;
    pq::UniqueFd forWorkers(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (forWorkers.get() >= 0) {
        job.folder = std::make_shared<const pq::UniqueFd>(std::move(forWorkers));
    } else {
        job.photo->Open(dirFd);
    }
    pq::MadeThumbnail made = pq::MakeThumbnail(job, coder);
    pq::PutThumbnailInPlace(dirFd, name, made);
}
