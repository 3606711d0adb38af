#include "DriveComboBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>

#include "Application.h"
#include "DirectoryListBox.h"

namespace pq::ui {

namespace {

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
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

QIcon VolumeIcon(VolumeEntry::Kind kind) {
    QStyle* style = QApplication::style();
    switch (kind) {
        case VolumeEntry::Kind::Root:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        case VolumeEntry::Kind::Home:
            return style->standardIcon(QStyle::SP_DirHomeIcon);
        case VolumeEntry::Kind::Optical:
            return style->standardIcon(QStyle::SP_DriveCDIcon);
        case VolumeEntry::Kind::Removable:
            break;
    }
    return style->standardIcon(QStyle::SP_DriveFDIcon);
}

}  // namespace

std::vector<VolumeEntry> SelectVolumes(const std::vector<MountedVolume>& mounted,
                                       const std::string& home) {
    std::vector<VolumeEntry> volumes;
    std::string rootLabel;
    for (const MountedVolume& volume : mounted) {
        if (volume.root == "/") rootLabel = volume.label;
    }
    volumes.push_back({VolumeEntry::Kind::Root, "/", rootLabel.empty() ? "/" : "/ " + rootLabel});
    if (!home.empty() && home != "/") volumes.push_back({VolumeEntry::Kind::Home, home, "Home"});

    std::vector<VolumeEntry> media;
    for (const MountedVolume& volume : mounted) {
        if (!IsRemovableMountPoint(volume.root)) continue;
        const bool optical = volume.fileSystem == "iso9660" || volume.fileSystem == "udf";
        media.push_back({optical ? VolumeEntry::Kind::Optical : VolumeEntry::Kind::Removable,
                         volume.root, volume.label.empty() ? LastName(volume.root) : volume.label});
    }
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
        mounted.push_back({QDir::cleanPath(storage.rootPath()).toStdString(),
                           storage.name().toStdString(),
                           QString::fromLatin1(storage.fileSystemType()).toStdString()});
    }
    return mounted;
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setIconSize(QSize(16, 16));
    connect(this, &QComboBox::activated, this, &TDriveComboBox::ChooseVolume);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirList) {
    dirList_ = dirList;
    connect(dirList_, &TDirectoryListBox::currentFolderChanged, this,
            &TDriveComboBox::ShowCurrentVolume);
    Refresh();
}

void TDriveComboBox::Refresh() {
    // The folder list works with paths whose links are resolved; so must the home entry.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    SetVolumes(SelectVolumes(ReadMountedVolumes(), home.toStdString()));
}

void TDriveComboBox::SetVolumes(const std::vector<VolumeEntry>& volumes) {
    const QSignalBlocker quiet(this);
    volumes_ = volumes;
    clear();
    for (const VolumeEntry& volume : volumes_) {
        addItem(VolumeIcon(volume.kind), QString::fromStdString(volume.text));
        setItemData(count() - 1, QString::fromStdString(volume.root), Qt::ToolTipRole);
    }
    ShowCurrentVolume();
}

void TDriveComboBox::ShowCurrentVolume() {
    const QSignalBlocker quiet(this);
    setCurrentIndex(
        dirList_ != nullptr ? VolumeIndexFor(volumes_, dirList_->Model().CurrentFolder()) : -1);
}

void TDriveComboBox::ChooseVolume(int index) {
    // Choosing the volume the current folder is on changes nothing, like choosing its drive.
    const int shown =
        dirList_ != nullptr ? VolumeIndexFor(volumes_, dirList_->Model().CurrentFolder()) : -1;
    if (dirList_ != nullptr && index != shown && index >= 0 &&
        index < static_cast<int>(volumes_.size())) {
        const std::string root = volumes_[index].root;
        RunHandler([&] { dirList_->ChangeDrive(root); });
    }
    ShowCurrentVolume();
}

void TDriveComboBox::showPopup() {
    // A card put in since the list was read shows up when the list is opened.
    const QSignalBlocker quiet(this);
    Refresh();
    QComboBox::showPopup();
}

}  // namespace pq::ui
