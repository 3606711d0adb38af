#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <pixelquarry/Failure.h>
#include <pixelquarry/GalleriesPage.h>

#include "files/FileIo.h"
#include "files/FolderLock.h"
#include "files/OutputFile.h"
#include "pages/GalleriesPageMark.h"
#include "run/GalleriesCovers.h"

// The galleries page's files: pages/ builds the page's text, this puts it in place.
namespace pq {

bool HoldsGallery(const std::string& folderPath) {
    try {
        const UniqueFd folder = EnterFolder(folderPath);
        const RegularFile index = OpenRegularFile(folder.get(), "index.html", Links::Refuse);
        return index.opened && index.fd.get() >= 0;
    } catch (...) {
        return false;
    }
}

namespace {

// Whether the entry of the page's name may be replaced: none at all, or a regular file of its
// own that carries our mark near its start. Our page is never a link, so a link of that name
// (ELOOP) counts as the user's, as does a socket (ENXIO). Any other failure to open it is a
// failure of the run, not a file to leave alone.
bool FreeOrOurs(int folderFd) {
    const RegularFile file = OpenRegularFile(folderFd, kGalleriesPageName, Links::Refuse);
    if (!file.opened && file.error == ENOENT) return true;
    if (!file.opened && (file.error == ELOOP || file.error == ENXIO)) return false;
    if (!file.opened) throw CannotOpenFile(kGalleriesPageName, file.error);
    if (file.fd.get() < 0) return false;
    const int fd = file.fd.get();
    const struct stat& status = file.status;
    // An empty file holds nothing to lose; it is also what a power loss can leave of our own
    // page on a disk that ignores flushes, and --update must be able to remake it.
    if (status.st_size == 0) return true;
    std::string start(kGalleriesPageMarkBytes, '\0');
    const ssize_t filled = ReadUpTo(fd, start.data(), start.size());
    if (filled < 0) throw StreamReadError(errno);
    start.resize(static_cast<std::size_t>(filled));
    return start.find(kGalleriesPageMark) != std::string::npos;
}

// Writes into the page's folder, under its lock, the page that `text` gives once the name is
// known to be free for it.
GalleriesPageWrite WriteUnderLock(const std::string& folderPath, bool update,
                                  const std::function<void()>& onWaiting,
                                  const std::function<std::string(int folderFd)>& text) {
    const UniqueFd folder = EnterFolder(folderPath);
    const FolderLock lock = FolderLock::TakeOrWait(folder.get(), onWaiting, {});
    if (!FreeOrOurs(folder.get())) return GalleriesPageWrite::NotOurs;
    const std::string bytes = text(folder.get());
    OutputBatch batch(folder.get());
    WriteOutputFile(folder.get(), kGalleriesPageName, bytes.data(), bytes.size(),
                    update ? IfSame::Keep : IfSame::Rewrite, &batch);
    batch.FinishFolder();
    return batch.RenamedAny() ? GalleriesPageWrite::Written : GalleriesPageWrite::Kept;
}

}  // namespace

GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath, const std::string& text,
                                      bool update, const std::function<void()>& onWaiting) {
    return WriteUnderLock(folderPath, update, onWaiting, [&text](int) { return text; });
}

GalleriesPageWrite WriteGalleriesPage(const std::string& folderPath,
                                      std::vector<ArchiveFolder> folders,
                                      const GallerySettings& settings, bool update,
                                      const std::function<void()>& onWaiting, const RunStop* stop) {
    return WriteUnderLock(folderPath, update, onWaiting, [&](int folderFd) {
        MakeOnePhotoCovers(folderFd, folderPath, folders, update);
        return GalleriesPageText(folderPath, folders, settings, stop);
    });
}

}  // namespace pq
