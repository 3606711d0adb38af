#include "DirectoryListBox.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "Application.h"
#include "FolderEntryDelegate.h"

namespace pq::ui {

namespace {

const QIcon& EntryIcon(pq::FolderEntryKind kind) {
    static const QIcon open(":/pixelquarry/folder-open.png");
    static const QIcon current(":/pixelquarry/folder-current.png");
    static const QIcon closed(":/pixelquarry/folder-closed.png");
    switch (kind) {
        case pq::FolderEntryKind::OpenFolder:
            return open;
        case pq::FolderEntryKind::CurrentFolder:
            return current;
        case pq::FolderEntryKind::ClosedFolder:
            break;
    }
    return closed;
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new FolderEntryDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Names too long for the list are shortened, with the whole name as a tooltip.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    // Below the last whole row the list shows its background, not part of another row.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    connect(this, &QListWidget::itemSelectionChanged, this, &TDirectoryListBox::SelectionChanged);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { RunHandler([this] { OpenSelected(); }); });
    Rebuild();
}

int TDirectoryListBox::EntryLevel(const std::vector<pq::FolderEntry>& entries, int index) {
    if (entries[index].kind != pq::FolderEntryKind::ClosedFolder) return index;
    int current = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].kind == pq::FolderEntryKind::CurrentFolder) current = i;
    }
    return current + 1;
}

void TDirectoryListBox::Rebuild() {
    rebuilding_ = true;
    clear();
    const std::vector<pq::FolderEntry>& entries = model_.Entries();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        auto* item = new QListWidgetItem(EntryIcon(entries[i].kind),
                                         QString::fromStdString(entries[i].text), this);
        item->setData(FolderEntryDelegate::kLevelRole, EntryLevel(entries, i));
    }
    setCurrentRow(model_.SelectedIndex());
    rebuilding_ = false;
    ShowCurrentFolder();
}

int TDirectoryListBox::VisibleRows() const {
    return std::max(1, viewport()->height() / kItemHeight);
}

// The current folder's entry as the last whole row, with its parents above it, or from the
// root down when the whole path fits. The selected entry is kept in view as well.
void TDirectoryListBox::ShowCurrentFolder() {
    const std::vector<pq::FolderEntry>& entries = model_.Entries();
    int current = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].kind == pq::FolderEntryKind::CurrentFolder) current = i;
    }
    if (count() == 0) return;
    scrollTo(model()->index(std::max(0, current - VisibleRows() + 1), 0),
             QAbstractItemView::PositionAtTop);
    if (currentItem() != nullptr) scrollToItem(currentItem(), QAbstractItemView::EnsureVisible);
}

void TDirectoryListBox::SelectionChanged() {
    if (rebuilding_) return;
    const QList<QListWidgetItem*> selected = selectedItems();
    model_.Select(selected.isEmpty() ? -1 : row(selected.front()));
}

void TDirectoryListBox::OpenSelected() {
    const std::string before = model_.CurrentFolder();
    model_.OpenSelected();
    if (model_.CurrentFolder() != before) {
        Rebuild();
        emit currentFolderChanged();
    }
}

void TDirectoryListBox::ChangeDrive(const std::string& folder) {
    const std::string before = model_.CurrentFolder();
    model_.ChangeDrive(folder);
    if (model_.CurrentFolder() != before) {
        Rebuild();
        emit currentFolderChanged();
    }
}

void TDirectoryListBox::Refresh() {
    model_.Refresh();
    Rebuild();
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        RunHandler([this] { OpenSelected(); });
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::mousePressEvent(QMouseEvent* event) {
    // A click below the last entry changes nothing, so the list never shows a selection
    // other than the model's.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

QItemSelectionModel::SelectionFlags TDirectoryListBox::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // Ctrl with a click or the space bar would take the highlight off the selected entry; a
    // folder list always has its entry.
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::NoUpdate;
    }
    return flags;
}

void TDirectoryListBox::resizeEvent(QResizeEvent* event) {
    // Whole rows only: the room below the last whole row is left to the background.
    const int inside = height() - 2 * frameWidth();
    setViewportMargins(0, 0, 0, inside % kItemHeight);
    QListWidget::resizeEvent(event);
    // The list gets its size when it is first shown: only then is it known what fits.
    ShowCurrentFolder();
}

}  // namespace pq::ui
