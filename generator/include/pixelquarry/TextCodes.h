#pragma once

#include <string>
#include <string_view>

namespace pq {

// Whether `digits` is a page colour as the pages take it: three or six hex digits, no '#'.
bool IsHexColour(std::string_view digits);

// Appends `byte` as "%" and two upper-case hex digits.
void AppendPercentEncoded(std::string& out, unsigned char byte);

// The HTML character reference of '&', '<', '>', '"' or '\''; nullptr for any other character.
const char* CharacterReference(char c);

}  // namespace pq
