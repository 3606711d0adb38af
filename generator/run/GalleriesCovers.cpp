#include "run/GalleriesCovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>

#include <pixelquarry/Failure.h>

#include "files/FileIo.h"
#include "files/OutputFile.h"
#include "files/PhotoFile.h"
#include "jpeg/ExifOrientation.h"
#include "jpeg/JpegHeader.h"
#include "jpeg/Thumbnail.h"
#include "pages/AlbumPage.h"

namespace pq {
namespace {

constexpr std::int32_t kCoverHeight = 180;

// The cover's name in the hidden folder, the same for the same folder and photograph in every
// run: a hash of the folder's path below the page and the photograph's name, so that no name
// of the archive ever becomes part of a file name we write.
std::string CoverName(const std::string& relative, const std::string& photo) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    const auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const char c : relative) add(static_cast<unsigned char>(c));
    add(0);
    for (const char c : photo) add(static_cast<unsigned char>(c));
    char name[64];
    std::snprintf(name, sizeof name, "galleries-cover-%016llx.jpg",
                  static_cast<unsigned long long>(hash));
    return name;
}

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The photograph's size as a browser shows it, turned by its Exif orientation.
Size UprightSize(int fd) {
    JpegHeaderReader reader(KeptSegments{true, 0});
    if (!reader.Read(fd)) return {};
    Size size{static_cast<std::int32_t>(reader.Header().image_width),
              static_cast<std::int32_t>(reader.Header().image_height)};
    const ExifSegment& exif = reader.Exif();
    if (exif.found && SwapsSides(ExifOrientation(exif.bytes, exif.size))) {
        std::swap(size.width, size.height);
    }
    return size;
}

// kCoverHeight high (the photograph's own height when it is lower), its aspect kept, at most
// three times as wide as high: a panorama gets a thin strip.
Size CoverSize(Size photo) {
    const double aspect = static_cast<double>(photo.width) / photo.height;
    double height = std::min(kCoverHeight, photo.height);
    double width = height * aspect;
    if (width > 3.0 * height) {
        width = 3.0 * height;
        height = width / aspect;
    }
    return {std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(width))),
            std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(height)))};
}

// The folder `relative` below the page's folder, entered name by name without following a
// link; empty when one of them is no real folder any more.
UniqueFd OpenBelow(int pageFolderFd, const std::string& relative) {
    UniqueFd folder(::fcntl(pageFolderFd, F_DUPFD_CLOEXEC, 0));
    std::size_t start = 0;
    while (folder.get() >= 0 && start < relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        folder = OpenSubfolder(folder.get(), relative.substr(start, slash - start));
        start = slash + 1;
    }
    return folder;
}

// The program's own folder beside the page, made when missing; empty when that name is a
// link, a file or anything else but a real folder.
UniqueFd OwnFolder(int pageFolderFd) {
    if (::mkdirat(pageFolderFd, kAlbumFolderName, 0777) != 0 && errno != EEXIST) return {};
    return OpenSubfolder(pageFolderFd, kAlbumFolderName);
}

// One folder's cover into `own`; its name there, or empty.
std::string MakeCover(int pageFolderFd, int own, const std::string& relative,
                      const std::string& photoName, ThumbnailCoder& coder, bool update) {
    const UniqueFd folder = OpenBelow(pageFolderFd, relative);
    if (folder.get() < 0) return "";
    const PhotoFile photo = PhotoFile::Open(folder.get(), photoName);
    const Size size = UprightSize(photo.Fd());
    if (size.width <= 0 || size.height <= 0 || ::lseek(photo.Fd(), 0, SEEK_SET) != 0) return "";
    const Size cover = CoverSize(size);
    coder.Decode(photo, ThumbnailSpec(cover.width, cover.height, true, true));
    const std::span<const unsigned char> bytes = coder.Encode();
    const std::string name = CoverName(relative, photoName);
    WriteOutputFile(own, name, bytes.data(), bytes.size(), update ? IfSame::Keep : IfSame::Rewrite);
    return name;
}

}  // namespace

void MakeOnePhotoCovers(int pageFolderFd, const std::string& pageFolder,
                        std::vector<ArchiveFolder>& folders, bool update) {
    const std::string prefix = pageFolder == "/" ? "/" : pageFolder + "/";
    UniqueFd own;
    ThumbnailCoder coder;
    for (ArchiveFolder& folder : folders) {
        if (folder.kind != ArchiveFolder::Kind::OnePhoto || folder.photos.size() != 1) continue;
        std::string relative;
        if (folder.path != pageFolder) {
            if (folder.path.size() <= prefix.size() || folder.path.rfind(prefix, 0) != 0) continue;
            relative = folder.path.substr(prefix.size());
        }
        try {
            if (own.get() < 0) {
                own = OwnFolder(pageFolderFd);
                if (own.get() < 0) return;
                RemoveLeftTemporaryFiles(own.get());
            }
            const std::string name =
                MakeCover(pageFolderFd, own.get(), relative, folder.photos[0], coder, update);
            if (!name.empty()) folder.ownCover = std::string(kAlbumFolderName) + "/" + name;
        } catch (const Failure&) {
            // The tile goes without a cover; the page is worth more than one picture on it.
        }
    }
    if (own.get() >= 0) {
        try {
            FlushFolder(own.get());
        } catch (const Failure&) {
        }
    }
}

}  // namespace pq
