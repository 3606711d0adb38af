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

// Carries a libjpeg error out of the library. libjpeg's error exit must not return, and a C++
// exception must never cross libjpeg's C frames, so the exit jumps back with longjmp into a
// small guard function that owns no C++ objects; that function hands the message code back
// and its C++ caller throws. Trace messages are dropped; of the warnings, the one that says the
// picture is damaged is kept (see DamageOf), the others are dropped.
struct JpegErrorTrap {
    jpeg_error_mgr manager;  // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    int code;
    // Why, in words, filled in when the error is raised: libjpeg's message with its numbers,
    // or our own for the processes and precisions it does not decode; empty for our codes.
    char reason[JMSG_LENGTH_MAX];
    int errnum;  // errno when reading the photo file failed
    // The first warning that the picture is damaged, by libjpeg's message code, with its
    // message; a later "Premature end of JPEG file" takes its place, as the fuller account of
    // a cut-short file. kNoWarning: none.
    int warningCode;
    char warning[JMSG_LENGTH_MAX];
};

inline constexpr int kNoWarning = -1;

// What a guard function returns when libjpeg raised no error (message codes are >= 0).
inline constexpr int kJpegOk = -1;

// Our own reasons to stop libjpeg from inside one of its callbacks, carried out of it like its
// message codes: the photo has more scans than we decode, or scans that together pass over
// more blocks than we decode, or reading the photo file failed.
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

// The number shown in "JPEG error #N" for a libjpeg message code. Users and scripts know the codes
// of the classic libjpeg 6a for the common faults; libjpeg-turbo numbers some messages differently,
// so those are translated; every other code is shown as the library gives it.
int ShownJpegErrorCode(int libraryCode);

// Guards of the libjpeg calls that the decoders share. Each wraps calls that may raise an
// error: the error exit longjmps back to the guard's setjmp, so a guard holds nothing but plain
// pointers and integers, and returns kJpegOk or the error's code.
int GuardedCreate(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap);
int GuardedReadHeader(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap);
int GuardedHasMultipleScans(jpeg_decompress_struct* cinfo, JpegErrorTrap* trap, int* answer);

// What the failure of a code a guard returned says in words, taken from the trap before the
// object that holds it goes.
struct JpegErrorCause {
    int code = kJpegOk;
    std::string reason;
    int errnum = 0;
};
JpegErrorCause CauseOf(const JpegErrorTrap& trap, int code);

// What a photograph libjpeg decoded with a damaging warning says about it, for the front ends:
// "ends early: Premature end of JPEG file; its thumbnail shows the part that is there" for a
// cut-short file, "is damaged: Corrupt JPEG data: ...; its thumbnail shows what could be read"
// for the others; empty when libjpeg gave no such warning.
std::string DamageOf(const JpegErrorTrap& trap);

// Throws the failure for a code a guard returned: "JPEG error #N" with libjpeg's reason for a
// libjpeg message code, the decoder limit's own text when the photo needs more memory than the
// decoder may take (libjpeg then asks for a backing store, which we do not have) or too many
// scans, and "Stream read error" when the photo file could not be read.
[[noreturn]] void ThrowJpegError(const JpegErrorCause& cause);

}  // namespace pq
