#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace pq::ui {

// A label of plain text named `name`, its top-left corner at (`left`, `top`) of `parent`; it
// takes the size of its text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int left, int top);

}  // namespace pq::ui
