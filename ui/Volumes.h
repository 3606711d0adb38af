#pragma once

#include <string>
#include <vector>

namespace pq::ui {

// One mounted file system as the system reports it.
struct MountedVolume {
    std::string root;        // mount point
    std::string label;       // file system label, may be empty
    std::string fileSystem;  // type, such as "ext4" or "vfat"
};

// One entry of the drive selector.
struct VolumeEntry {
    enum class Kind { Root, Home, Removable, Optical };
    Kind kind;
    std::string root;  // the folder that choosing the entry makes current
    std::string text;  // what the selector shows

    bool operator==(const VolumeEntry&) const = default;
};

// The volumes a user picks folders from on Linux: the root of the file system, the home folder,
// then the removable media that the desktop mounts below /media, /run/media or /mnt (a camera's
// card, a USB stick, a disc), ordered by mount point. Each shows its label, or its folder name
// when it has none.
std::vector<VolumeEntry> SelectVolumes(const std::vector<MountedVolume>& mounted,
                                       const std::string& home);

// The entry whose root holds `folder` most closely, or -1.
int VolumeIndexFor(const std::vector<VolumeEntry>& volumes, const std::string& folder);

// The volumes mounted now, from the system's mount table.
std::vector<MountedVolume> ReadMountedVolumes();

}  // namespace pq::ui
