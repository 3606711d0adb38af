#include "DirectoryListBox.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Application.h"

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

void FolderEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem shifted = option;
    shifted.rect.setLeft(option.rect.left() +
                         index.data(kLevelRole).toInt() * TDirectoryListBox::kIndentPerLevel);
    QStyledItemDelegate::paint(painter, shifted, index);
}

QSize FolderEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(size.width() +
                  index.data(kLevelRole).toInt() * TDirectoryListBox::kIndentPerLevel);
    size.setHeight(TDirectoryListBox::kItemHeight);
    return size;
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setIconSize(QSize(16, 16));
    setItemDelegate(new FolderEntryDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::currentRowChanged, this, &TDirectoryListBox::SelectionMoved);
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
    if (currentItem() != nullptr) scrollToItem(currentItem());
}

void TDirectoryListBox::SelectionMoved(int row) {
    if (rebuilding_) return;
    model_.Select(row);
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

}  // namespace pq::ui
