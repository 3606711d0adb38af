/*
 * These callbacks feed libjpeg from an open descriptor through one fixed buffer.
 * UseDescriptorSource hooks them up; libjpeg then calls Fill when the buffer runs dry and Skip for
 * data it does not want. Both lower `left`, but only Fill spends `readBudget`. `left` follows the
 * descriptor's offset, so nothing else may move that offset while decoding runs.
 */
#include "jpeg/DescriptorSource.h"

#include <jerror.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "files/FileIo.h"

namespace pq {
namespace {

void StartSource(j_decompress_ptr) {}

boolean Fill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<DescriptorSource*>(cinfo->src);
    if (source->readBudget <= 0)
        ExitThroughTrap(reinterpret_cast<j_common_ptr>(cinfo), kJpegReadFailed);
    // The smallest bound wins: with 10000 bytes left, a budget of 6000 and a 4096-byte buffer,
    // successive calls ask for 4096, then 1904, and the third fails above.
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
        {source->left, source->readBudget, static_cast<std::int64_t>(source->buffer.size())}));
    ssize_t n = ReadUpTo(source->fd, source->buffer.data(), want);
    if (n < 0) ExitThroughTrap(reinterpret_cast<j_common_ptr>(cinfo), kJpegReadFailed);
    source->readBudget -= n;
    if (n == 0) {
        if (!source->sawData) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // Overwriting the buffer's start loses nothing, as libjpeg has used up its bytes before it
        // asks for more.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        source->sawData = true;
        source->left -= n;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

void Skip(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<DescriptorSource*>(cinfo->src);
    if (count <= 0) return;
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += wanted;
        source->manager.bytes_in_buffer -= wanted;
        return;
    }
    // What lies beyond the buffer is passed over without reading it; past the limit, the next
    // piece finds the end of the data.
    const std::int64_t beyond = std::min<std::int64_t>(
        static_cast<std::int64_t>(wanted - source->manager.bytes_in_buffer), source->left);
    // An empty buffer forces a Fill at the new offset. Skipping 5000 bytes with 1000 buffered and
    // 3000 left seeks 3000 and leaves `left` at 0.
    source->manager.bytes_in_buffer = 0;
    if (beyond > 0 && ::lseek(source->fd, static_cast<off_t>(beyond), SEEK_CUR) < 0) {
        ExitThroughTrap(reinterpret_cast<j_common_ptr>(cinfo), kJpegReadFailed);
    }
    source->left -= beyond;
}

void EndSource(j_decompress_ptr) {}

}  // namespace

void UseDescriptorSource(j_decompress_ptr cinfo, DescriptorSource& source, int fd,
                         std::span<unsigned char> buffer, std::int64_t limit) {
    source.manager.init_source = StartSource;
    source.manager.fill_input_buffer = Fill;
    source.manager.skip_input_data = Skip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = EndSource;
    source.manager.next_input_byte = nullptr;
    // Zero bytes make libjpeg's first access call Fill, so the null pointer above is never read.
    source.manager.bytes_in_buffer = 0;
    source.fd = fd;
    source.buffer = buffer;
    source.left = limit;
    source.readBudget = std::numeric_limits<std::int64_t>::max();
    source.sawData = false;
    cinfo->src = &source.manager;
}

}  // namespace pq
