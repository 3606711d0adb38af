#include "JpegErrorTrap.h"

#include <jerror.h>

#include "Failure.h"

namespace pq {
namespace {

void ExitThroughTrap(j_common_ptr cinfo) {
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    trap->code = cinfo->err->msg_code;
    std::longjmp(trap->jump, 1);
}

// A damaged or cut-short photograph still gives a thumbnail of what could be decoded; the
// decoder's complaints about it are not shown anywhere.
void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InstallErrorTrap(JpegErrorTrap& trap) {
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = ExitThroughTrap;
    manager->emit_message = DropMessage;
    manager->output_message = DropOutput;
    trap.code = 0;
    return manager;
}

int ShownJpegErrorCode(int libraryCode) {
    switch (libraryCode) {
        case JERR_NO_SOI:  // "Not a JPEG file"
            return 52;
        case JERR_INPUT_EMPTY:
            return 41;
        case JERR_IMAGE_TOO_BIG:
            return 40;
        default:
            return libraryCode;
    }
}

void ThrowJpegError(int libraryCode) { throw JpegError(ShownJpegErrorCode(libraryCode)); }

}  // namespace pq
