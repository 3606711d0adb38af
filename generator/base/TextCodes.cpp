/*
 * Stateless helpers that check hex colour digits and escape single characters for URLs and HTML.
 */
#include "pixelquarry/TextCodes.h"

#include <algorithm>

namespace pq {

bool IsHexColour(std::string_view digits) {
    const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    // The size test also turns down an empty string, for which all_of is true.
    return hex && (digits.size() == 3 || digits.size() == 6);
}

void AppendPercentEncoded(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    // High four bits first: byte 0x2F gives "%2F".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

const char* CharacterReference(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '\'':
            return "&#39;";
        case '"':
            return "&quot;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        // Null tells the caller there is no reference for this character.
        default:
            return nullptr;
    }
}

}  // namespace pq
