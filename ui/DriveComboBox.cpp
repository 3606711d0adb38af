/*
 * Fills a drop-down list with the mounted volumes and keeps its selection on the one holding the
 * folder list's current folder. Rows follow the order of volumes_, so one index serves both. A
 * user's choice goes through ChooseVolume to the folder list, whose currentFolderChanged signal
 * leads back to ShowCurrentVolume. Until SetDirList supplies that list, no row is selected.
 */
#include "DriveComboBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStyle>

#include "Application.h"
#include "DirectoryListBox.h"

namespace pq::ui {

namespace {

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
            // Removable shares the return below the switch, which also covers a value outside the
            // enum.
            break;
    }
    return style->standardIcon(QStyle::SP_DriveFDIcon);
}

}  // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setIconSize(QSize(16, 16));
    // Qt emits activated only for a user's choice, so setCurrentIndex in ShowCurrentVolume cannot
    // start another folder change.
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
    // clear() and addItem() move the selection, so it is worked out again from the current folder.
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
    // With shown at 1, choosing row 1 does nothing, while row 0 passes volumes_[0].root to
    // ChangeDrive.
    if (dirList_ != nullptr && index != shown && index >= 0 &&
        index < static_cast<int>(volumes_.size())) {
        const std::string root = volumes_[index].root;
        RunHandler([&] { dirList_->ChangeDrive(root); });
    }
    // After a failed change the model still has its old folder, so this moves the selection back.
    ShowCurrentVolume();
}

void TDriveComboBox::showPopup() {
    // A card put in since the list was read shows up when the list is opened.
    const QSignalBlocker quiet(this);
    // The refresh must precede the base call, so that the popup opens with the new rows.
    Refresh();
    QComboBox::showPopup();
}

}  // namespace pq::ui
