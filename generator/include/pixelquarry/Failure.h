#pragma once

#include <exception>
#include <new>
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
                     pq::Remedy remedy = pq::Remedy::None)
        : std::runtime_error(message), reason_(std::move(reason)), remedy_(remedy) {}

    const std::string& Reason() const noexcept { return reason_; }
    pq::Remedy Remedy() const noexcept { return remedy_; }
    // The path of the photograph or folder it happened in, which the run puts on every failure
    // it ends with (GalleryRun::Stopped); or empty.
    const std::string& Place() const noexcept { return place_; }
    void SetPlace(std::string place) { place_ = std::move(place); }

  private:
    std::string reason_;
    std::string place_;
    pq::Remedy remedy_;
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
// The out-of-memory failure made once, on the first call, so that telling it later takes no
// memory; a front end calls it early.
const Failure& OutOfMemoryFailure();

// A photo beyond the decoder's limits, whose numbers are those of generator/base/Limits.h.
Failure DecoderMemoryLimit();
Failure TooManyScans();
Failure TooManyScansForSize();
Failure PhotoFileTooLarge(std::string_view name);
// Reading a photo file failed after it was opened.
Failure StreamReadError(int errnum = 0);

// The input/output message for an errno value met while entering a folder.
Failure FolderError(int errnum);

// The one catch of a front end: runs `action` and hands what it throws to `report` as a
// failure: a Failure as it is, std::bad_alloc as OutOfMemoryFailure(), and any other
// std::exception (an internal check that failed, say) as a failure with its text, so that it is
// told like any failure instead of ending the program without a word.
template <class Action, class Report>
void Catching(Action&& action, Report&& report) {
    try {
        action();
    } catch (const Failure& failure) {
        report(failure);
    } catch (const std::bad_alloc&) {
        report(OutOfMemoryFailure());
    } catch (const std::exception& failure) {
        report(Failure(failure.what()));
    }
}

}  // namespace pq
