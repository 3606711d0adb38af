#include "jpeg/JpegErrorTrap.h"

#include <jerror.h>

#include <cerrno>
#include <cstdio>

#include <pixelquarry/Failure.h>

namespace pq {
namespace {

// The number of colour components of a photo being decoded when it is none that a picture is
// made of (1 grey, 3 colour, 4 CMYK), else 0. libjpeg refuses to turn 2 or 5 to 10 components
// into RGB with "Unsupported color conversion request", which does not say what is wrong.
int UnusualComponentCount(j_common_ptr cinfo) {
    if (cinfo->is_decompressor == 0) return 0;
    const int components = reinterpret_cast<j_decompress_ptr>(cinfo)->num_components;
    return components == 1 || components == 3 || components == 4 ? 0 : components;
}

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
    } else if (const int components = UnusualComponentCount(cinfo);
               err.msg_code == JERR_CONVERSION_NOTIMPL && components != 0) {
        std::snprintf(reason, JMSG_LENGTH_MAX, "JPEG with %d colour components is not supported",
                      components);
    } else {
        err.format_message(cinfo, reason);
    }
}

void ExitWithMessageCode(j_common_ptr cinfo) {
    WordTheReason(cinfo, reinterpret_cast<JpegErrorTrap*>(cinfo->err)->reason);
    ExitThroughTrap(cinfo, cinfo->err->msg_code);
}

// The warnings after which the picture libjpeg gives differs from what the file meant: data
// missing at its end, entropy-coded data that does not decode, a scan sequence that is out of
// order. The rest (an unknown JFIF version, a damaged ICC segment, an unknown Adobe transform
// code) leave the pixels as they are.
bool DamagesThePicture(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            return true;
        default:
            return false;
    }
}

// A damaged or cut-short photograph still gives a thumbnail of what could be decoded; the
// warning that says so is kept for the front ends, every other message is dropped.
void KeepDamageWarning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (!DamagesThePicture(code)) return;
    const bool first = trap->warningCode == kNoWarning;
    if (!first && (code != JWRN_JPEG_EOF || trap->warningCode == JWRN_JPEG_EOF)) return;
    trap->warningCode = code;
    cinfo->err->format_message(cinfo, trap->warning);
}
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
    manager->emit_message = KeepDamageWarning;
    manager->output_message = DropOutput;
    trap.code = 0;
    trap.reason[0] = '\0';
    trap.errnum = 0;
    trap.warningCode = kNoWarning;
    trap.warning[0] = '\0';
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

std::string DamageOf(const JpegErrorTrap& trap) {
    if (trap.warningCode == kNoWarning) return {};
    if (trap.warningCode == JWRN_JPEG_EOF) {
        return std::string("ends early: ") + trap.warning +
               "; its thumbnail shows the part that is there";
    }
    return std::string("is damaged: ") + trap.warning + "; its thumbnail shows what could be read";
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
