#pragma once

namespace pq {

// The album page's one style sheet and one script, each a whole element. Neither holds
// anything of a folder's names: the script reads them from the page's data block.
extern const char kAlbumStyleSheet[];
extern const char kAlbumScript[];

}  // namespace pq
