/*
 * Builds the disk as a chain in which a step runs only if the one before it succeeded: own mount
 * namespace, private propagation, then the tmpfs; the first failure fills error and leaves
 * mounted_ false.
 */
#include "SmallDisk.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace pqtest {

SmallDisk::SmallDisk(const std::filesystem::path& mountPoint, std::size_t bytes)
    : mountPoint_(mountPoint) {
    std::filesystem::create_directory(mountPoint_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::unshare(CLONE_NEWNS) != 0) {
        error = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // Mounts made here must not spread back to the namespace the process came from.
        error = std::string("making / private: ") + std::strerror(errno);
    } else if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        error = std::string("mount -t tmpfs: ") + std::strerror(errno);
    } else {
        mounted_ = true;
    }
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount away at once even while files on it are open, where a plain
    // unmount would fail as busy.
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace pqtest
