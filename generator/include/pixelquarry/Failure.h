#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pq {

// The one failure type of the program. Its message is exactly the text the user sees
// (the error box adds only its closing period), so callers never build texts of their own.
class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

Failure CannotCreateFile(std::string_view name);
Failure CannotOpenFile(std::string_view name);
Failure StreamWriteError();
Failure JpegError(int code);
Failure ListIndexOutOfBounds(int index);
// Memory ran out. Front ends turn std::bad_alloc into this too, so the user reads one text
// wherever it happened: the system's message for ENOMEM, fixed like every other text.
Failure OutOfMemory();

// The decoder's limits, which keep every photo within bounded memory and time whatever its
// header claims. The numbers are those of Limits.h.
Failure DecoderMemoryLimit();
Failure TooManyScans();
Failure TooManyScansForSize();
Failure PhotoFileTooLarge(std::string_view name);
// Reading a photo file failed after it was opened.
Failure StreamReadError();

// The input/output message for an errno value met while entering a folder.
Failure FolderError(int errnum);

}  // namespace pq
