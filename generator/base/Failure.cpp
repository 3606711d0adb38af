#include "pixelquarry/Failure.h"

#include <locale.h>

#include <cerrno>
#include <cstring>

#include "base/Limits.h"

namespace pq {

std::string SystemText(int errnum) {
    // strerror_l with the C locale: the same English text in every locale, and thread-safe.
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (plain == locale_t{}) return "error " + std::to_string(errnum);
    return ::strerror_l(errnum, plain);
}

namespace {

// A file that cannot be made is nearly always a folder this user may not write to, or one on
// a read-only disk; for those, the remedy is another folder.
Remedy RemedyForCreating(int errnum) {
    return errnum == EACCES || errnum == EPERM || errnum == EROFS ? Remedy::ChooseAWritableFolder
                                                                  : Remedy::None;
}

}  // namespace

Failure CannotCreateFile(std::string_view name, int errnum) {
    return Failure("Cannot create file " + std::string(name),
                   errnum != 0 ? SystemText(errnum) : "Not a regular file",
                   RemedyForCreating(errnum));
}

Failure CannotOpenFile(std::string_view name, int errnum) {
    return Failure("Cannot open file " + std::string(name),
                   errnum != 0 ? SystemText(errnum) : "Not a regular file",
                   Remedy::LeaveThePhotoOut);
}

Failure StreamWriteError(int errnum) {
    // A write that stores nothing without an error is a full disk.
    return Failure("Stream write error", SystemText(errnum != 0 ? errnum : ENOSPC));
}

Failure JpegError(int code, std::string reason) {
    return Failure("JPEG error #" + std::to_string(code), std::move(reason),
                   Remedy::LeaveThePhotoOut);
}

Failure ListIndexOutOfBounds(int index) {
    return Failure("List index out of bounds (" + std::to_string(index) + ")");
}

Failure OutOfMemory() { return Failure("Cannot allocate memory"); }

const Failure& OutOfMemoryFailure() {
    static const Failure failure = OutOfMemory();
    return failure;
}

Failure FolderError(int errnum) {
    switch (errnum) {
        case ENOENT:
            return Failure("File not found", "No such folder");
        case ENOTDIR:
            return Failure("Invalid filename", "Not a folder");
        case EMFILE:
        case ENFILE:
            return Failure("Too many open files", SystemText(errnum));
        case EACCES:
            return Failure("File access denied", SystemText(errnum));
        case ENOMEM:
            return OutOfMemory();  // the folder's stream could not be allocated
        default:
            return Failure("I/O error " + std::to_string(errnum), SystemText(errnum));
    }
}

Failure DecoderMemoryLimit() {
    return Failure("JPEG image needs more than " + std::to_string(kProcessMemoryBudget >> 30) +
                       " GiB of memory to decode",
                   {}, Remedy::LeaveThePhotoOut);
}

Failure TooManyScans() {
    return Failure("JPEG image has more than " + std::to_string(kLargestScanCount) + " scans", {},
                   Remedy::LeaveThePhotoOut);
}

Failure TooManyScansForSize() {
    return Failure("JPEG image has too many scans for its size", {}, Remedy::LeaveThePhotoOut);
}

Failure PhotoFileTooLarge(std::string_view name) {
    return Failure("Photo file " + std::string(name) + " is larger than " +
                       std::to_string(kLargestPhotoFileBytes >> 20) + " MiB",
                   {}, Remedy::LeaveThePhotoOut);
}

Failure StreamReadError(int errnum) {
    return Failure("Stream read error", errnum != 0 ? SystemText(errnum) : std::string(),
                   Remedy::LeaveThePhotoOut);
}

}  // namespace pq
