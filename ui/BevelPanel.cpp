/*
 * Each paint draws the outer frame along the panel's edge and then the inner one through the same
 * helper, with light and dark edges taken from the widget's palette.
 */
#include "BevelPanel.h"

#include <QPainter>

namespace pq::ui {

namespace {

void DrawBevel(QPainter& painter, const QRect& box, BevelPanel::Bevel bevel,
               const QPalette& palette) {
    if (bevel == BevelPanel::Bevel::None) return;
    const bool raised = bevel == BevelPanel::Bevel::Raised;
    const QColor topLeft = raised ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    const QColor bottomRight =
        raised ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
    painter.setPen(topLeft);
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    // Drawn second, so the bottom-left and top-right corner pixels, shared by both pairs of lines,
    // take this colour.
    painter.setPen(bottomRight);
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
}

}  // namespace

BevelPanel::BevelPanel(Bevel outer, Bevel inner, QWidget* parent)
    : QWidget(parent), outer_(outer), inner_(inner) {
    setFocusPolicy(Qt::NoFocus);
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect box = rect();
    DrawBevel(painter, box, outer_, palette());
    // Without an outer bevel the inner one moves out to the panel's edge.
    if (outer_ != Bevel::None) box.adjust(1, 1, -1, -1);
    DrawBevel(painter, box, inner_, palette());
}

}  // namespace pq::ui
