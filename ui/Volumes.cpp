/*
 * Turns the system's mount table into selector entries and maps a folder back to one of them.
 * ReadMountedVolumes is the part that asks Qt; its result goes to SelectVolumes, whose list
 * VolumeIndexFor then searches. Those two work purely on the strings passed in and share no state.
 */
#include "Volumes.h"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>

namespace pq::ui {

namespace {

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    // "/" already ends in the separator, so the check below would look for a second slash and
    // reject "/home".
    if (folder == "/") return !path.empty() && path.front() == '/';
    // The slash after the prefix keeps "/media/card" from claiming "/media/card2".
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool IsRemovableMountPoint(const std::string& root) {
    for (const char* parent : {"/media/", "/run/media/", "/mnt/"}) {
        if (root.rfind(parent, 0) == 0 && root.size() > std::char_traits<char>::length(parent)) {
            return true;
        }
    }
    return false;
}

std::string LastName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<VolumeEntry> SelectVolumes(const std::vector<MountedVolume>& mounted,
                                       const std::string& home) {
    std::vector<VolumeEntry> volumes;
    std::string rootLabel;
    for (const MountedVolume& volume : mounted) {
        if (volume.root == "/") rootLabel = volume.label;
    }
    // Added even when the mount list is empty, so the result always has a first entry.
    volumes.push_back({VolumeEntry::Kind::Root, "/", rootLabel.empty() ? "/" : "/ " + rootLabel});
    if (!home.empty() && home != "/") volumes.push_back({VolumeEntry::Kind::Home, home, "Home"});

    std::vector<VolumeEntry> media;
    for (const MountedVolume& volume : mounted) {
        if (!IsRemovableMountPoint(volume.root)) continue;
        const bool optical = volume.fileSystem == "iso9660" || volume.fileSystem == "udf";
        media.push_back({optical ? VolumeEntry::Kind::Optical : VolumeEntry::Kind::Removable,
                         volume.root, volume.label.empty() ? LastName(volume.root) : volume.label});
    }
    // unique drops only neighbouring duplicates, so entries must be sorted by root first.
    std::sort(media.begin(), media.end(),
              [](const VolumeEntry& a, const VolumeEntry& b) { return a.root < b.root; });
    media.erase(
        std::unique(media.begin(), media.end(),
                    [](const VolumeEntry& a, const VolumeEntry& b) { return a.root == b.root; }),
        media.end());
    volumes.insert(volumes.end(), media.begin(), media.end());
    return volumes;
}

int VolumeIndexFor(const std::vector<VolumeEntry>& volumes, const std::string& folder) {
    int best = -1;
    std::size_t bestLength = 0;
    for (int i = 0; i < static_cast<int>(volumes.size()); ++i) {
        const std::string& root = volumes[i].root;
        // The longest matching root wins: "/media/card/a" matches "/" (length 1) and "/media/card"
        // (length 11), giving the latter. On equal lengths the earlier entry stays.
        if (StartsWithFolder(folder, root) && (best < 0 || root.size() > bestLength)) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

std::vector<MountedVolume> ReadMountedVolumes() {
    std::vector<MountedVolume> mounted;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid()) continue;
        // cleanPath strips a trailing slash, which would make LastName return an empty string.
        mounted.push_back({QDir::cleanPath(storage.rootPath()).toStdString(),
                           storage.name().toStdString(),
                           QString::fromLatin1(storage.fileSystemType()).toStdString()});
    }
    return mounted;
}

}  // namespace pq::ui
