/*
 * Sets up and paints a spin edit's arrow button. The base class handles presses and repeats the
 * click while the button is held; painting reads isDown() and direction_ afresh each time.
 */
#include "SpinArrowButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace pq::ui {

namespace {
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;
}  // namespace

SpinArrowButton::SpinArrowButton(Qt::ArrowType direction, QWidget* parent)
    : QAbstractButton(parent), direction_(direction) {
    // A click leaves the keyboard focus where it was, so typing can go on in the edit.
    setFocusPolicy(Qt::NoFocus);
    setAutoRepeat(true);
    setAutoRepeatDelay(kRepeatDelayMs);
    setAutoRepeatInterval(kRepeatIntervalMs);
    // A child widget without its own cursor shows its parent's, such as a text field's I-beam.
    setCursor(Qt::ArrowCursor);
}

void SpinArrowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton button;
    button.initFrom(this);
    button.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);

    // A small solid triangle, one pixel lower while pressed.
    const int shift = isDown() ? 1 : 0;
    const QPointF centre(width() / 2.0 + shift, height() / 2.0 + shift);
    const qreal half = 3.0;
    const qreal rise = 1.5;
    // Up: the base below the centre and the tip above it; down: the same upside down.
    const qreal mirror = direction_ == Qt::UpArrow ? 1.0 : -1.0;
    // y grows downwards: in a raised button 16 pixels high the centre is 8, so an up arrow has its
    // base at 9.5 and tip at 6, a down arrow 6.5 and 10.
    QPolygonF triangle;
    triangle << QPointF(centre.x() - half, centre.y() + mirror * rise)
             << QPointF(centre.x() + half, centre.y() + mirror * rise)
             << QPointF(centre.x(), centre.y() - mirror * (rise + 0.5));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawPolygon(triangle);
}

}  // namespace pq::ui
