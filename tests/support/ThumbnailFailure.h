#pragma once

#include <string>

namespace pqtest {

// The failure message the thumbnail maker gives for a photograph with these bytes (empty when
// it makes the thumbnail), so that tests of whole runs need not know libjpeg's message codes.
std::string ThumbnailFailureFor(const std::string& photoBytes);

}  // namespace pqtest
