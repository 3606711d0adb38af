#pragma once

#include <QListWidget>

#include <pixelquarry/FolderList.h>

namespace pq::ui {

// Shows the folder list model: one 16-pixel line per entry, a folder picture (open for the root
// and the folders on the path, open with a mark for the current folder, closed for a
// subfolder), indented step by step down the path. A click or the arrow keys move the
// selection; a double click or Enter opens the selected entry.
//
// The highlighted entry is always the model's selected entry, so a Create request works from
// exactly the entry the user sees; a click with Ctrl cannot take the highlight away. The list
// shows whole rows only, and after a folder is opened it shows that folder with as many of its
// parents as fit above it: the path is what tells the user where they are.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    pq::FolderList& Model() { return model_; }
    const pq::FolderList& Model() const { return model_; }

    // The indentation step of an entry: 0 for the root, one more per folder down the path,
    // the subfolders one step below the current folder.
    static int EntryLevel(const std::vector<pq::FolderEntry>& entries, int index);
    static constexpr int kIndentPerLevel = 10;
    static constexpr int kItemHeight = 16;

    // Both fail with the input/output message when the folder cannot be entered; the model and
    // the list then stay as they were.
    void OpenSelected();
    void ChangeDrive(const std::string& folder);
    // Reads the current folder's subfolders again. Fails like OpenSelected when the current
    // folder is gone; the list then stays as it was.
    void Refresh();

    // How many whole rows the list shows at once.
    int VisibleRows() const;

  signals:
    void currentFolderChanged();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

  private:
    void Rebuild();
    void SelectionChanged();
    void ShowCurrentFolder();

    pq::FolderList model_;
    bool rebuilding_ = false;
};

}  // namespace pq::ui
