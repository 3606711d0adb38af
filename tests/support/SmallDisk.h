#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace pqtest {

// A small tmpfs (mode 0755) at `mountPoint`, made if missing, in a mount namespace of this
// process's own: nothing outside the process sees it, a child it starts shares it, and it is
// unmounted when the object goes. `error` says why it could not be mounted (no privilege to
// make a namespace or to mount); the process stays in its own namespace either way once
// unshare succeeded.
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& mountPoint, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    std::string error;

  private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

}  // namespace pqtest
