#pragma once

#include <string>

namespace pq {

// The process's working folder as an absolute path; "/" when the system cannot tell it.
std::string WorkingFolder();

}  // namespace pq
