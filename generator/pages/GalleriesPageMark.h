#pragma once

#include <cstddef>

namespace pq {

// The mark that tells our galleries page from a file the user keeps under the same name. It
// stands in the page's first lines, so that only that many bytes of a file need to be read.
inline constexpr char kGalleriesPageMark[] =
    "<meta name='generator' content='pixelquarry-cli galleries page'>";
inline constexpr std::size_t kGalleriesPageMarkBytes = 4096;

}  // namespace pq
