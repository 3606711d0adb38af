#pragma once

#include <string>
#include <string_view>

namespace pq {

// The text the user is shown for a failure: the message with one "." appended when it is
// not empty and its last byte sorts after "." as an unsigned byte (letters, digits, "/",
// ":", brackets, every non-ASCII byte); otherwise the message unchanged.
std::string WithClosingPeriod(std::string_view message);

}  // namespace pq
