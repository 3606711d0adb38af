#pragma once

#include <string>

namespace pqtest {

// The failure message the thumbnail maker gives for a photograph with these bytes (empty when
// it makes the thumbnail), so that tests of whole runs need not know libjpeg's message codes.
std::string ThumbnailFailureFor(const std::string& photoBytes);

// The same failure as the command line's failure line tells it after the photograph's path:
// the message with its closing period, then the reason in words.
std::string ThumbnailFailureLineFor(const std::string& photoBytes);

}  // namespace pqtest
