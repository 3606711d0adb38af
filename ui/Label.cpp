/*
 * Builds a label that its parent widget owns and deletes.
 */
#include "Label.h"

#include <QLabel>

namespace pq::ui {

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Qt would otherwise render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace pq::ui
