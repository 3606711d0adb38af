#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pq {

// Reads a whole signed 32-bit decimal number: optional leading blanks, an optional "+" or "-",
// then decimal digits and nothing after them ("+090", "-5", " 7"). Anything else (an empty
// text, "12x", "7 ", "0x10", "1.5", a number outside the range) gives no number. The window's
// size boxes and the command line's size options both read with it, so they take the same texts.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

}  // namespace pq
