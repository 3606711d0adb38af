#pragma once

#include <string>
#include <string_view>

namespace pq {

// A failure's text as shown: `message` and one "." when its last byte sorts after "." as an
// unsigned byte (letters, digits, "/", ":", brackets, non-ASCII); otherwise `message` as it is.
std::string WithClosingPeriod(std::string_view message);

}  // namespace pq
