#include "jpeg/ThumbnailEncoder.h"

#include <jerror.h>

#include <cstdlib>
#include <cstring>

namespace pq {
namespace {

// The quality of every thumbnail: small files that still show a photo's fine detail. Changing it
// changes every thumbnail's bytes, and --update would then make them all again.
constexpr int kThumbnailQuality = 90;

constexpr std::size_t kFirstCapacity = 64 * 1024;

// The output buffer is plain malloc/realloc memory on purpose: it is grown from inside
// libjpeg's C frames, where an exception (std::vector's bad_alloc) must never pass, and a
// failed allocation leaves through the error trap instead.

ThumbnailEncoder::Output* OutputOf(j_compress_ptr cinfo) {
    return reinterpret_cast<ThumbnailEncoder::Output*>(cinfo->dest);
}

void StartOutput(j_compress_ptr cinfo) {
    ThumbnailEncoder::Output* out = OutputOf(cinfo);
    if (out->buffer == nullptr) {
        out->buffer = static_cast<unsigned char*>(std::malloc(kFirstCapacity));
        if (out->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
        out->capacity = kFirstCapacity;
    }
    out->size = 0;
    out->manager.next_output_byte = out->buffer;
    out->manager.free_in_buffer = out->capacity;
}

// libjpeg calls this only when the buffer is full: double it.
boolean GrowOutput(j_compress_ptr cinfo) {
    ThumbnailEncoder::Output* out = OutputOf(cinfo);
    const std::size_t used = out->capacity;
    void* grown = std::realloc(out->buffer, 2 * out->capacity);
    if (grown == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    out->buffer = static_cast<unsigned char*>(grown);
    out->capacity *= 2;
    out->manager.next_output_byte = out->buffer + used;
    out->manager.free_in_buffer = out->capacity - used;
    return TRUE;
}

void EndOutput(j_compress_ptr cinfo) {
    ThumbnailEncoder::Output* out = OutputOf(cinfo);
    out->size = out->capacity - out->manager.free_in_buffer;
}

int GuardedCreate(jpeg_compress_struct* cinfo, JpegErrorTrap* trap) {
    if (setjmp(trap->jump) != 0) return trap->code;
    jpeg_create_compress(cinfo);
    return kJpegOk;
}

// The whole encode in one guard: everything here is plain C data.
int GuardedEncode(jpeg_compress_struct* cinfo, JpegErrorTrap* trap, const unsigned char* rgb,
                  int width, int height, int progressive, const char* comment, int quality) {
    if (setjmp(trap->jump) != 0) return trap->code;
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);  // refuses sides above 65500 before asking for rows
    if (comment != nullptr) {
        jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                          static_cast<unsigned>(std::strlen(comment)));
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW rows[1] = {const_cast<unsigned char*>(rgb) + stride * cinfo->next_scanline};
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
    return kJpegOk;
}

}  // namespace

ThumbnailEncoder::ThumbnailEncoder() {
    std::memset(&output_, 0, sizeof output_);
    output_.manager.init_destination = StartOutput;
    output_.manager.empty_output_buffer = GrowOutput;
    output_.manager.term_destination = EndOutput;
}

ThumbnailEncoder::~ThumbnailEncoder() { std::free(output_.buffer); }

void ThumbnailEncoder::Encode(const unsigned char* rgb, int width, int height, bool progressive,
                              const char* comment, int quality) {
    output_.size = 0;
    struct Object {
        JpegErrorTrap trap;
        jpeg_compress_struct cinfo;
        bool created = false;
        ~Object() {
            if (created) jpeg_destroy_compress(&cinfo);
        }
    } object;
    std::memset(&object.cinfo, 0, sizeof object.cinfo);
    object.cinfo.err = InstallErrorTrap(object.trap);
    int code = GuardedCreate(&object.cinfo, &object.trap);
    if (code == kJpegOk) {
        object.created = true;
        object.cinfo.mem->max_memory_to_use = 0;  // no limit, whatever JPEGMEM says
        object.cinfo.dest = &output_.manager;
        code = GuardedEncode(&object.cinfo, &object.trap, rgb, width, height, progressive ? 1 : 0,
                             comment, quality != 0 ? quality : kThumbnailQuality);
    }
    if (code != kJpegOk) {
        output_.size = 0;
        ThrowJpegError(CauseOf(object.trap, code));
    }
}

}  // namespace pq
