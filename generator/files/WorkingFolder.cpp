#include "pixelquarry/WorkingFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace pq {

std::string WorkingFolder() {
    // Of any length: getcwd allocates what the path needs.
    const std::unique_ptr<char, decltype(&std::free)> working(::getcwd(nullptr, 0), &std::free);
    return working && working.get()[0] == '/' ? working.get() : "/";
}

}  // namespace pq
