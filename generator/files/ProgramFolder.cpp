/*
 * Opens or makes a folder by name under a directory handle, and checks, reads and removes files
 * the same way. The handle OpenProgramFolder returns can serve as the `dirFd` of the other
 * functions. RemoveOwnFile relies on OwnFileStatus, which builds its record through OwnFileOf, so
 * both sides of the comparison hold the same three fields.
 */
#include "files/ProgramFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <pixelquarry/Failure.h>

#include "files/FileIo.h"

namespace pq {

UniqueFd OpenProgramFolder(int dirFd, const std::string& name, bool create) {
    // EEXIST is no failure here: the open and the owner check below decide whether what exists is
    // usable.
    if (create && ::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        throw CannotCreateFile(name, errno);
    }
    UniqueFd folder(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int error = errno;
        if (!create) return UniqueFd();
        // ELOOP: a link; ENOTDIR: a file.
        throw CannotCreateFile(name, error);
    }
    // Asks the opened handle, not the name, so the owner checked is that of the very folder
    // returned.
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid()) {
        if (!create) return UniqueFd();
        throw CannotCreateFile(name, EPERM);
    }
    return folder;
}

OwnFile OwnFileOf(const struct stat& st) {
    return OwnFile{static_cast<std::uint64_t>(st.st_size), ModifiedNanoseconds(st),
                   static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<OwnFile> OwnFileStatus(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    return OwnFileOf(st);
}

bool NameTaken(int dirFd, const std::string& name) {
    struct stat st {};
    // Errors other than ENOENT count as taken, so a name that cannot be examined is not reported
    // free.
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

void RemoveOwnFile(int dirFd, const std::string& name, const OwnFile& written) {
    // An empty status never equals `written`, so a missing or foreign file is left alone.
    if (OwnFileStatus(dirFd, name) == written) ::unlinkat(dirFd, name.c_str(), 0);
}

std::string ReadOwnFile(int dirFd, const std::string& name, std::size_t limit) {
    RegularFile file = OpenRegularFile(dirFd, name, Links::Refuse);
    if (file.fd.get() < 0 || file.status.st_nlink != 1 || file.status.st_size < 0 ||
        static_cast<std::uint64_t>(file.status.st_size) > limit) {
        return "";
    }
    std::string text(static_cast<std::size_t>(file.status.st_size), '\0');
    const ssize_t got = ReadUpTo(file.fd.get(), text.data(), text.size());
    // A file that shrank after the size was taken gives a short count, and no partial text is
    // returned.
    if (got != static_cast<ssize_t>(text.size())) return "";
    return text;
}

}  // namespace pq
