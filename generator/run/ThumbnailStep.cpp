#include "run/ThumbnailStep.h"

#include <sys/stat.h>

#include <span>
#include <system_error>
#include <utility>

#include <pixelquarry/Failure.h>

#include "files/FileIo.h"
#include "jpeg/Thumbnail.h"
#include "pages/AlbumPage.h"
#include "pages/Pages.h"

namespace pq {
namespace {

// Closes the output on a thread of its own; on this thread when the system gives no thread. A
// network file system sends the bytes to the server on the close, which must not hold the
// worker's decoding up.
std::future<void> CloseInBackground(OutputFile& output) {
    try {
        // The task holds a reference, so the OutputFile must stay at its address until the future
        // is ready; moving the unique_ptr that owns it does not disturb that.
        return std::async(std::launch::async, [&output] { output.Close(); });
    } catch (const std::system_error&) {
        // A promise keeps the fallback's outcome, so a failed close still surfaces at get(), not
        // here.
        std::promise<void> done;
        try {
            output.Close();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        return done.get_future();
    }
}

// The album's pictures, from the open photograph read once more from its start: a second
// decode, since the thumbnail's (point-sampled at full size, or averaged at its own DCT
// scale) cannot give them. The file's pages are still in memory.
std::unique_ptr<MadeAlbumPictures> MakeAlbumPictures(const ThumbnailJob& job,
                                                     ThumbnailCoder& coder) {
    const PhotoFile& file = *job.photo->file;
    auto made = std::make_unique<MadeAlbumPictures>();
    struct stat st {};
    if (::fstat(file.Fd(), &st) == 0) {
        made->photoModified = ModifiedNanoseconds(st);
    }
    made->photoBytes = static_cast<std::uint64_t>(file.size());
    made->pictures =
        coder.album().Make(file, job.albumSize, kAlbumTileHeights, kAlbumTileMaxAspect);
    return made;
}

}  // namespace

void PhotoInput::Open(int dirFd) {
    try {
        file.emplace(PhotoFile::Open(dirFd, name));
    } catch (...) {
        openFailure = std::current_exception();
    }
}

MadeThumbnail MakeThumbnail(const ThumbnailJob& job, ThumbnailCoder& coder,
                            const std::function<bool()>& cancelled) {
    const auto nobodyTakesIt = [&cancelled] { return cancelled && cancelled(); };
    PhotoInput& photo = *job.photo;
    MadeThumbnail made;
    made.serial = job.serial;
    if (nobodyTakesIt()) return made;
    if (job.folder) photo.Open(job.folder->get());
    if (photo.openFailure) std::rethrow_exception(photo.openFailure);
    if (job.makeThumbnail) {
        coder.Decode(*photo.file, job.thumbnail);
        made.damage = coder.Damage();
    }
    if (job.albumSize > 0 && !nobodyTakesIt()) made.album = MakeAlbumPictures(job, coder);
    photo.file.reset();
    if (nobodyTakesIt() || !job.makeThumbnail) return made;
    std::span<const unsigned char> bytes;
    try {
        bytes = coder.Encode();
    } catch (...) {
        made.encodeFailure = std::current_exception();
        return made;
    }
    if (job.folder && !nobodyTakesIt()) {
        try {
            made.folder = job.folder;
            made.written = StartOutputFile(job.folder->get(), ThumbnailName(photo.name),
                                           bytes.data(), bytes.size());
            made.closed = CloseInBackground(*made.written);
            return made;
        } catch (const Failure&) {
            made.written.reset();  // the run tries again and reports it in order
        }
    }
    made.bytes.assign(bytes.begin(), bytes.end());
    return made;
}

void PutThumbnailInPlace(int folderFd, const std::string& photoName, MadeThumbnail& made,
                         OutputBatch& batch) {
    const std::string thumbnailName = ThumbnailName(photoName);
    CheckOutputReplaceable(folderFd, thumbnailName);
    if (made.encodeFailure) std::rethrow_exception(made.encodeFailure);
    if (made.written) {
        // Rethrows a failed close before the file can reach the batch; `made` then still owns it.
        made.closed.get();
        batch.Add(std::move(made.written), made.folder);
    } else {
        WriteOutputFile(folderFd, thumbnailName, made.bytes.data(), made.bytes.size(),
                        IfSame::Rewrite, &batch);
    }
}

}  // namespace pq
