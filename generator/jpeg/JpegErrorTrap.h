#pragma once

// clang-format off
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
#include <string>
// clang-format on

#include <pixelquarry/GallerySettings.h>

namespace pq {

// Carries a libjpeg error out by longjmp into a guard that owns no C++ objects (why: "Decoding a
// photograph" in docs/ARCHITECTURE.md).
struct JpegErrorTrap {
    jpeg_error_mgr manager;  // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    int code;
    // The error's message, filled in when raised; empty for our own codes.
    char reason[JMSG_LENGTH_MAX];
    int errnum;  // errno when reading the photo file failed
    // The damage warning kept for DamageOf; kNoWarning: none.
    int warningCode;
    char warning[JMSG_LENGTH_MAX];
};

inline constexpr int kNoWarning = -1;

// What a guard function returns when libjpeg raised no error (message codes are >= 0).
inline constexpr int kJpegOk = -1;

// Our own codes for stopping libjpeg from inside a callback.
inline constexpr int kJpegTooManyScans = -2;
inline constexpr int kJpegTooMuchScanWork = -3;
inline constexpr int kJpegReadFailed = -4;

// The longest side libjpeg can code; a thumbnail over it is refused before any pixel is read.
inline constexpr std::int32_t kLargestJpegSide = JPEG_MAX_DIMENSION;
static_assert(kLargestJpegSide == kLargestThumbnailSide, "the front ends' bound is libjpeg's");

// Leaves libjpeg through the object's trap with one of our own codes.
[[noreturn]] void ExitThroughTrap(j_common_ptr cinfo, int code);

// Points the libjpeg object's error handling at the trap; call before jpeg_create_*.
jpeg_error_mgr* InstallErrorTrap(JpegErrorTrap& trap);

// The N of "JPEG error #N": libjpeg 6a's number where libjpeg-turbo's differs.
int ShownJpegErrorCode(int libraryCode);

// Guards of shared libjpeg calls: each returns kJpegOk or the error's code. A guard may hold only
// plain pointers and integers (the error exit longjmps into it).
int GuardedCreate(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap);
int GuardedReadHeader(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap);
int GuardedHasMultipleScans(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, int* answer);

// A guard's failure in words, copied from the trap before its object goes.
struct JpegErrorCause {
    int code = kJpegOk;
    std::string reason;
    int errnum = 0;
};
JpegErrorCause CauseOf(const JpegErrorTrap& trap, int code);

// "ends early: ..." or "is damaged: ..." for the front ends; empty without a damage warning.
std::string DamageOf(const JpegErrorTrap& trap);

// Throws "JPEG error #N", a decoder limit's text, or "Stream read error" for a guard's code.
[[noreturn]] void ThrowJpegError(const JpegErrorCause& cause);

}  // namespace pq
