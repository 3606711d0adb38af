#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pq {

// What a user can do about a failure when there is one obvious next step. The front ends word
// it in their own terms (a command-line option, a control of the window).
enum class Remedy {
    None,
    LeaveThePhotoOut,       // the photograph cannot be read: a run may leave it out and go on
    ChooseAWritableFolder,  // the folder takes no new files
};

// The one failure type of the program. Its message is exactly the text the user sees first
// (the error box adds only its closing period), so callers never build texts of their own and
// users and scripts can rely on it. The reason says why in words, where the message only names
// a code or a file: libjpeg's own message, the system's text for a call that failed.
class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message, std::string reason = {},
                     Remedy remedy = Remedy::None)
        : std::runtime_error(message), reason_(std::move(reason)), remedy_(remedy) {}

    const std::string& Reason() const noexcept { return reason_; }
    Remedy GetRemedy() const noexcept { return remedy_; }
    // The folder the failure is about when the front end cannot know it (one of a request's
    // folders that could not be entered at its turn); empty otherwise.
    const std::string& Place() const noexcept { return place_; }
    void SetPlace(std::string place) { place_ = std::move(place); }

  private:
    std::string reason_;
    std::string place_;
    Remedy remedy_;
};

// The system's text for an errno value ("Permission denied"), in English whatever the locale,
// like every other text of the program.
std::string SystemText(int errnum);

// errnum is the errno of the call that failed, 0 when none did (the name is taken by something
// that is not a file, say).
Failure CannotCreateFile(std::string_view name, int errnum);
Failure CannotOpenFile(std::string_view name, int errnum);
Failure StreamWriteError(int errnum = 0);
// `reason` is libjpeg's message for the code, in words.
Failure JpegError(int code, std::string reason = {});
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
Failure StreamReadError(int errnum = 0);

// The input/output message for an errno value met while entering a folder.
Failure FolderError(int errnum);

}  // namespace pq
