#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pq {

// The pieces of the album page that names pass through, each escaped for its place.

// A JSON string literal (quotes included) for the page's data block: valid UTF-8 as it is,
// each byte that starts no valid sequence as \ufffd, control characters, "<", ">", "&",
// U+2028 and U+2029 as \u escapes, so that it stays JSON and cannot end its script element.
std::string AlbumJsonString(std::string_view text);

// Every byte but the unreserved ASCII characters percent-encoded with upper-case hex: one
// file's name in a URL, and a photograph's key in the page's address.
std::string AlbumUrlName(std::string_view name);

// A file's size as the link to the original says it: "8.1 MB", "512 KB", "900 bytes".
std::string AlbumFileSize(std::uint64_t bytes);

}  // namespace pq
