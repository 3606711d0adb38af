#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pq {

// The one obvious next step a user has after a failure, if any; each front end words it.
enum class Remedy {
    None,
    LeaveThePhotoOut,       // the photograph cannot be read: a run may leave it out and go on
    ChooseAWritableFolder,  // the folder takes no new files
};

// The one failure type of the program: the message is the fixed text the user sees first (the
// front ends add only its closing period), the reason says why in words (libjpeg's, the system's).
class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message, std::string reason = {},
                     Remedy remedy = Remedy::None)
        : std::runtime_error(message), reason_(std::move(reason)), remedy_(remedy) {}

    const std::string& Reason() const noexcept { return reason_; }
    Remedy GetRemedy() const noexcept { return remedy_; }
    // The path of the photograph or folder it happened in, which the run puts on every failure
    // it ends with (GalleryRun::Stopped); or empty.
    const std::string& Place() const noexcept { return place_; }
    void SetPlace(std::string place) { place_ = std::move(place); }

  private:
    std::string reason_;
    std::string place_;
    Remedy remedy_;
};

// The system's text for an errno value ("Permission denied"), in English whatever the locale.
std::string SystemText(int errnum);

// errnum: the errno of the call that failed; 0 when none did (the name is not a file, say).
Failure CannotCreateFile(std::string_view name, int errnum);
Failure CannotOpenFile(std::string_view name, int errnum);
Failure StreamWriteError(int errnum = 0);
// `reason` is libjpeg's message for the code, in words.
Failure JpegError(int code, std::string reason = {});
Failure ListIndexOutOfBounds(int index);
// "Cannot allocate memory" (the system's text for ENOMEM), also what std::bad_alloc reads as.
Failure OutOfMemory();

// A photo beyond the decoder's limits, whose numbers are those of generator/base/Limits.h.
Failure DecoderMemoryLimit();
Failure TooManyScans();
Failure TooManyScansForSize();
Failure PhotoFileTooLarge(std::string_view name);
// Reading a photo file failed after it was opened.
Failure StreamReadError(int errnum = 0);

// The input/output message for an errno value met while entering a folder.
Failure FolderError(int errnum);

}  // namespace pq
