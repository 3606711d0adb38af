#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pq {

// A signed 32-bit decimal number: leading blanks, one optional sign, digits, nothing after
// ("+090", "-5", " 7"); anything else gives none ("", "12x", "7 ", "0x10", "1.5", out of range).
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

}  // namespace pq
