/*
 * Owns one descriptor through moves and destruction; -1 marks an empty handle.
 */
#include "pixelquarry/UniqueFd.h"

#include <unistd.h>

#include <utility>

namespace pq {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() { close(); }

int UniqueFd::release() { return std::exchange(fd_, -1); }

bool UniqueFd::close() {
    if (fd_ < 0) return true;
    // fd_ is emptied even if ::close fails, so the number isn't closed twice.
    return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace pq
