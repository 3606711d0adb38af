/*
 * Builds the failures that the program throws, each with its message text in one place. The
 * functions only return a Failure; the caller throws it or stores it for later. Where a limit or a
 * name belongs in the message, it is filled in here, so the text follows the constants.
 */
#include "pixelquarry/Failure.h"

#include <cerrno>

#include "jpeg/DecoderLimits.h"

namespace pq {

Failure CannotCreateFile(std::string_view name) {
    return Failure("Cannot create file " + std::string(name));
}

Failure CannotOpenFile(std::string_view name) {
    return Failure("Cannot open file " + std::string(name));
}

Failure StreamWriteError() { return Failure("Stream write error"); }

Failure JpegError(int code) { return Failure("JPEG error #" + std::to_string(code)); }

Failure ListIndexOutOfBounds(int index) {
    return Failure("List index out of bounds (" + std::to_string(index) + ")");
}

Failure OutOfMemory() { return Failure("Cannot allocate memory"); }

// Takes an errno value, which the caller must pass on before another call can overwrite it. A
// value without its own case keeps its number in the text, so 5 gives "I/O error 5".
Failure FolderError(int errnum) {
    switch (errnum) {
        case ENOENT:
            return Failure("File not found");
        case ENOTDIR:
            return Failure("Invalid filename");
        case EMFILE:
        case ENFILE:
            return Failure("Too many open files");
        case EACCES:
            return Failure("File access denied");
        case ENOMEM:
            return OutOfMemory();  // the folder's stream could not be allocated
        default:
            return Failure("I/O error " + std::to_string(errnum));
    }
}

Failure DecoderMemoryLimit() {
    // The shift turns bytes into whole GiB and drops any remainder.
    return Failure("JPEG image needs more than " + std::to_string(kProcessMemoryBudget >> 30) +
                   " GiB of memory to decode");
}

Failure TooManyScans() {
    return Failure("JPEG image has more than " + std::to_string(kLargestScanCount) + " scans");
}

Failure TooManyScansForSize() { return Failure("JPEG image has too many scans for its size"); }

Failure PhotoFileTooLarge(std::string_view name) {
    // Shifting by 20 gives whole MiB, rounded down.
    return Failure("Photo file " + std::string(name) + " is larger than " +
                   std::to_string(kLargestPhotoFileBytes >> 20) + " MiB");
}

Failure StreamReadError() { return Failure("Stream read error"); }

}  // namespace pq
