#include "jpeg/JpegErrorTrap.h"

#include <jerror.h>

#include "pixelquarry/Failure.h"

namespace pq {
namespace {

void ExitWithMessageCode(j_common_ptr cinfo) { ExitThroughTrap(cinfo, cinfo->err->msg_code); }

// A damaged or cut-short photograph still gives a thumbnail of what could be decoded; the
// decoder's complaints about it are not shown anywhere.
void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

}  // namespace

void ExitThroughTrap(j_common_ptr cinfo, int code) {
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    trap->code = code;
    std::longjmp(trap->jump, 1);
}

jpeg_error_mgr* InstallErrorTrap(JpegErrorTrap& trap) {
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = ExitWithMessageCode;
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

int GuardedCreate(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_create_decompress(cinfo);
    return kJpegOk;
}

int GuardedReadHeader(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_read_header(cinfo, TRUE);
    return kJpegOk;
}

int GuardedHasMultipleScans(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, int* answer) {
    if (setjmp(trap->jump) != 0) return trap->code;
    *answer = jpeg_has_multiple_scans(cinfo) ? 1 : 0;
    return kJpegOk;
}

void ThrowJpegError(int libraryCode) {
    switch (libraryCode) {
        case JERR_NO_BACKING_STORE:
            throw DecoderMemoryLimit();
        case JERR_OUT_OF_MEMORY:  // the system refused libjpeg's allocation
            throw OutOfMemory();
        case kJpegTooManyScans:
            throw TooManyScans();
        case kJpegTooMuchScanWork:
            throw TooManyScansForSize();
        case kJpegReadFailed:
            throw StreamReadError();
        default:
            throw JpegError(ShownJpegErrorCode(libraryCode));
    }
}

}  // namespace pq
