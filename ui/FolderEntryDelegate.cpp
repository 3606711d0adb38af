#include "FolderEntryDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

#include "DirectoryListBox.h"

namespace pq::ui {

namespace {

// How far the entry is shifted right: its level's indent.
int Indent(const QModelIndex& index) {
    return index.data(FolderEntryDelegate::kLevelRole).toInt() * TDirectoryListBox::kIndentPerLevel;
}

}  // namespace

void FolderEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem shifted = option;
    shifted.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
}

bool FolderEntryDelegate::IsShortened(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    return Indent(index) + QStyledItemDelegate::sizeHint(option, index).width() >
           option.rect.width();
}

bool FolderEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (IsShortened(option, index)) {
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(),
                           view->viewport(), option.rect);
    } else {
        QToolTip::hideText();
    }
    return true;
}

QSize FolderEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every row is as wide as the list, whatever its name: a long name is shortened rather
    // than widening the rows past the list's edge.
    return {0, TDirectoryListBox::kItemHeight};
}

}  // namespace pq::ui
