#pragma once

#include <QStyledItemDelegate>

namespace pq::ui {

// Draws an entry shifted right by its level.
class FolderEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kLevelRole = Qt::UserRole + 1;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An entry whose name is shortened for lack of room shows the whole name as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the entry's text is cut short when drawn in `option.rect`.
    bool IsShortened(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace pq::ui
