/*
 * Appends a period when the last byte, taken unsigned, sorts above '.'; "Done!" stays unchanged.
 */
#include "pixelquarry/ClosingPeriod.h"

namespace pq {

std::string WithClosingPeriod(std::string_view message) {
    std::string text(message);
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

}  // namespace pq
