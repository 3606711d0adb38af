#include "jpeg/JpegErrorTrap.h"

#include <jerror.h>

#include <cerrno>
#include <cstdio>

#include <pixelquarry/Failure.h>

namespace pq {
namespace {

// The processes of the JPEG standard that libjpeg does not decode and that a user meets in real
// files get a plain sentence; libjpeg's own message names only the marker's number.
void WordTheReason(j_common_ptr cinfo, char* reason) {
    const jpeg_error_mgr& err = *cinfo->err;
    // Only these two codes come with a number: an error raised without one leaves the
    // parameters as they were, unset.
    const bool numbered =
        err.msg_code == JERR_SOF_UNSUPPORTED || err.msg_code == JERR_BAD_PRECISION;
    const int parameter = numbered ? err.msg_parm.i[0] : 0;
    const bool lossless = parameter == 0xC3 || parameter == 0xC7 || parameter == 0xCB ||
                          parameter == 0xCF;  // SOF3, SOF7, SOF11, SOF15
    if (err.msg_code == JERR_SOF_UNSUPPORTED && lossless) {
        std::snprintf(reason, JMSG_LENGTH_MAX, "Lossless JPEG is not supported (SOF type 0x%02x)",
                      parameter);
    } else if (err.msg_code == JERR_BAD_PRECISION && parameter != 8) {
        std::snprintf(reason, JMSG_LENGTH_MAX, "%d-bit JPEG is not supported", parameter);
    } else {
        err.format_message(cinfo, reason);
    }
}

void ExitWithMessageCode(j_common_ptr cinfo) {
    WordTheReason(cinfo, reinterpret_cast<JpegErrorTrap*>(cinfo->err)->reason);
    ExitThroughTrap(cinfo, cinfo->err->msg_code);
}

// A damaged or cut-short photograph still gives a thumbnail of what could be decoded; the
// decoder's complaints about it are not shown anywhere.
void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

}  // namespace

void ExitThroughTrap(j_common_ptr cinfo, int code) {
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    if (code == kJpegReadFailed) trap->errnum = errno;
    trap->code = code;
    std::longjmp(trap->jump, 1);
}

jpeg_error_mgr* InstallErrorTrap(JpegErrorTrap& trap) {
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = ExitWithMessageCode;
    manager->emit_message = DropMessage;
    manager->output_message = DropOutput;
    trap.code = 0;
    trap.reason[0] = '\0';
    trap.errnum = 0;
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

JpegErrorCause CauseOf(const JpegErrorTrap& trap, int code) {
    JpegErrorCause cause;
    cause.code = code;
    if (code >= 0) cause.reason = trap.reason;
    cause.errnum = trap.errnum;
    return cause;
}

void ThrowJpegError(const JpegErrorCause& cause) {
    const int libraryCode = cause.code;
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
            throw StreamReadError(cause.errnum);
        default:
            throw JpegError(ShownJpegErrorCode(libraryCode), cause.reason);
    }
}

}  // namespace pq
