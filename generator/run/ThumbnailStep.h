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

namespace pq {

class ThumbnailCoder;

// One photograph's thumbnail, the way a run makes it, in two halves: a worker turns the
// photograph into a thumbnail in a hidden temporary file (MakeThumbnail), and the run's own
// thread puts that in place at the photograph's turn (PutThumbnailInPlace). Together they fail
// in the order of the steps, whichever thread does which: reading and decoding the photograph,
// the check that the thumbnail's name may be replaced, encoding, writing.

// What a worker hands back for one photograph. A failure of the encoding is kept apart: the
// run reports it only after it has checked that the thumbnail's name may be replaced, as a
// run that makes one thumbnail after another does.
//
// The worker also writes the thumbnail to its hidden temporary file and has it closed on a
// thread of its own, so the run's thread only hands it to the folder's batch at its turn (which
// flushes it with the folder's other files before the rename): a wait for the disk per
// photograph, on the worker or on the one thread that puts files in place, would hold the
// decoding up. When the worker cannot write it, the bytes come back and the run writes
// them itself, failing at the thumbnail's turn with the message a run of one job gives.
//
// The members go in reverse order, and that order is needed (see "Threads and lifetimes" in
// docs/ARCHITECTURE.md): the close is waited for before `written` removes a temporary file that was
// not put in place, and that file is removed before the handle of its folder is let go.
struct MadeThumbnail {
    std::uint64_t serial = 0;  // the entry it belongs to, counted over the whole request
    std::string damage;        // ThumbnailCoder::Damage() of the photograph, said at its turn
    std::vector<unsigned char> bytes;
    std::exception_ptr encodeFailure;
    std::shared_ptr<const UniqueFd> folder;  // outlives `written`, which names a file in it
    std::unique_ptr<OutputFile> written;
    std::future<void> closed;  // of `written`; waited for before `written` goes
};

// A photograph for a worker: opened by the worker when it starts it, relative to the workers'
// handle of the folder, so that the photographs that wait for a worker hold no open file. When
// the folder has no such handle, the run's thread opens it as it hands it over.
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
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool autoOrient = true;
    bool smooth = false;
    // The workers' own handle of the folder, the temporary file goes there; empty: the bytes
    // come back for the run to write.
    std::shared_ptr<const UniqueFd> folder;
};

// The worker's half: decodes and encodes the job's photograph with the worker's own coder and
// starts its thumbnail's temporary file. Throws the failures of reading and decoding the
// photograph. Returns early with nothing made once `cancelled` says that nobody takes the
// result any more; empty: never.
MadeThumbnail MakeThumbnail(const ThumbnailJob& job, ThumbnailCoder& coder,
                            const std::function<bool()>& cancelled = {});

// The run's half, at the photograph's turn: checks that ThumbnailName(photoName) may be replaced in
// the folder `folderFd`, then reports the encoding's failure, then waits for the close and
// hands the temporary file to `batch` (or writes the bytes that came back into it), which puts
// it over the name with the folder's other files.
void PutThumbnailInPlace(int folderFd, const std::string& photoName, MadeThumbnail& made,
                         OutputBatch& batch);

}  // namespace pq
