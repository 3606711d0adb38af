#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/UniqueFd.h>

#include "files/OutputFile.h"
#include "files/PhotoFile.h"
#include "jpeg/AlbumPictures.h"
#include "jpeg/ThumbnailSpec.h"

namespace pq {

class ThumbnailCoder;

// One photograph's thumbnail in two halves: MakeThumbnail on a worker, PutThumbnailInPlace on
// the run's thread at the photograph's turn (see "The thumbnail's two halves" in
// docs/ARCHITECTURE.md).

// An album's pictures of one photograph, with what they were made from.
struct MadeAlbumPictures {
    AlbumPictures pictures;
    std::uint64_t photoBytes = 0;    // the photograph's size and time as it was read
    std::int64_t photoModified = 0;  // nanoseconds
};

// What a worker hands back. Members are in reverse order of release and must stay so ("Threads
// and lifetimes" in docs/ARCHITECTURE.md).
struct MadeThumbnail {
    std::uint64_t serial = 0;  // the entry it belongs to, counted over the whole request
    std::string damage;        // ThumbnailCoder::damage() of the photograph, said at its turn
    // The album's pictures (ThumbnailJob::albumSize), in memory until the photograph's turn.
    std::unique_ptr<MadeAlbumPictures> album;
    std::vector<unsigned char> bytes;
    std::exception_ptr encodeFailure;
    std::shared_ptr<const UniqueFd> folder;  // outlives `written`, which names a file in it
    std::unique_ptr<OutputFile> written;
    std::future<void> closed;  // of `written`; waited for before `written` goes
};

// A photograph for a worker, opened when the worker starts it (or by the run's thread when the
// folder has no workers' handle).
struct PhotoInput {
    std::string name;
    std::optional<PhotoFile> file;
    std::exception_ptr openFailure;

    void Open(int dirFd);
};

// The worker's job for one photograph of a folder.
struct ThumbnailJob {
    std::uint64_t serial = 0;
    std::shared_ptr<PhotoInput> photo;
    ThumbnailSpec thumbnail;
    // False: the thumbnail is up to date, only the album's pictures are made.
    bool makeThumbnail = true;
    // Above 0: also the album's pictures, display copy this long.
    std::int32_t albumSize = 0;
    // The workers' handle of the folder; empty: the bytes come back for the run to write.
    std::shared_ptr<const UniqueFd> folder;
};

// Worker's half. Throws the failures of reading and decoding; an encoding failure comes back in
// `encodeFailure`. Returns with nothing made once `cancelled()` is true (empty: never).
MadeThumbnail MakeThumbnail(const ThumbnailJob& job, ThumbnailCoder& coder,
                            const std::function<bool()>& cancelled = {});

// Run's half, on the run's thread only: checks the name may be replaced, then throws the encoding
// failure, then hands the temporary file (or the returned bytes) to `batch`.
void PutThumbnailInPlace(int folderFd, const std::string& photoName, MadeThumbnail& made,
                         OutputBatch& batch);

}  // namespace pq
