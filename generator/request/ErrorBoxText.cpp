/*
 * Adds a full stop to a message whose last byte sorts above '.'.
 */
#include "pixelquarry/ErrorBoxText.h"

namespace pq {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    // A final digit gains one, '!' or ')' does not; unsigned keeps UTF-8 bytes above '.'.
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

}  // namespace pq
