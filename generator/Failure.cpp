/*
 * Turns error conditions into Failure objects with fixed message texts; the functions return them,
 * and throwing is left to the caller.
 */
#include "Failure.h"

#include <cerrno>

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

// Takes the errno value as an argument, so later calls cannot change it.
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
        default:
            return Failure("I/O error " + std::to_string(errnum));
    }
}

}  // namespace pq

namespace pq {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // Bytes above '.' (46) get a full stop: "#52" becomes "#52.", while "(3)" stays, as ')' is 41.
    // Unsigned comparison makes a closing non-ASCII UTF-8 byte count as above.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

}  // namespace pq
