#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "Volumes.h"

namespace pq::ui {

class TDirectoryListBox;

// The drive selector: a drop-down list that cannot be typed into. Choosing an entry, with the
// mouse or the arrow keys, changes the folder list to that volume's root at once.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void SetDirList(TDirectoryListBox* dirList);
    TDirectoryListBox* DirList() const { return dirList_; }

    // Reads the mounted volumes again and shows them.
    void Refresh();
    void SetVolumes(const std::vector<VolumeEntry>& volumes);
    const std::vector<VolumeEntry>& Volumes() const { return volumes_; }

    // Runs ChangeDrive for the entry; on failure the selector shows the current folder's
    // volume again.
    void ChooseVolume(int index);

  protected:
    void showPopup() override;

  private:
    void ShowCurrentVolume();

    TDirectoryListBox* dirList_ = nullptr;
    std::vector<VolumeEntry> volumes_;
};

}  // namespace pq::ui
