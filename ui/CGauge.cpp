/*
 * Keeps a progress value inside a range and paints it as a bar with a percentage. Setters clamp
 * the value and repaint synchronously; painting reads only the stored state. Since a bound may not
 * cross the other, moving 0..100 to 200..300 needs the maximum set first.
 */
#include "CGauge.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <limits>
#include <string>

#include <pixelquarry/Failure.h>

namespace pq::ui {

namespace {

Failure OutOfRange(std::int64_t low, std::int64_t high) {
    return Failure("Value must be between " + std::to_string(low) + " and " + std::to_string(high));
}

}  // namespace

TCGauge::TCGauge(QWidget* parent) : QWidget(parent) {
    // Every pixel is drawn by paintEvent from its own off-screen picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCGauge::SetMinValue(std::int32_t value) {
    if (value == minValue_) return;
    // Checked before anything is stored, so a throw leaves range and progress as they were.
    if (value > maxValue_) {
        throw OutOfRange(-std::int64_t{std::numeric_limits<std::int32_t>::max()},
                         std::int64_t{maxValue_} - 1);
    }
    minValue_ = value;
    progress_ = std::max(progress_, minValue_);
    repaint();
}

void TCGauge::SetMaxValue(std::int32_t value) {
    if (value == maxValue_) return;
    if (value < minValue_) {
        throw OutOfRange(std::int64_t{minValue_} + 1, std::numeric_limits<std::int32_t>::max());
    }
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    repaint();
}

void TCGauge::StoreProgress(std::int64_t value) {
    const int before = PercentDone();
    progress_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, minValue_, maxValue_));
    // Over a range of 0..1000, many single steps leave the percentage unchanged and cost no
    // painting.
    if (PercentDone() != before) repaint();
}

void TCGauge::SetProgress(std::int32_t value) { StoreProgress(value); }

void TCGauge::AddProgress(std::int32_t delta) {
    // Added in 64 bits: near the 32-bit limit the sum would overflow before the clamp could catch
    // it.
    StoreProgress(std::int64_t{progress_} + delta);
    repaint();
}

void TCGauge::paintEvent(QPaintEvent*) {
    // Composed off-screen and copied in one step, so the bar never flickers.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp on scaled screens: 100 by 20 at ratio 1.5 gives 150 by
    // 30.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    {
        // The inner scope ends this painter before the picture is drawn to the screen.
        QPainter painter(&picture);
        const QRect whole = rect();
        painter.fillRect(whole, Qt::black);  // the one-pixel border
        const QRect inside = whole.adjusted(1, 1, -1, -1);
        painter.fillRect(inside, BackColor());
        const int percent = PercentDone();
        // Integer division rounds down: 98 pixels at 33 percent fill 32.
        const QRect filled(inside.left(), inside.top(), inside.width() * percent / 100,
                           inside.height());
        painter.fillRect(filled, ForeColor());

        // The text is black over the empty part and white over the filled part.
        const QString text = QString::number(percent) + "%";
        painter.setFont(font());
        painter.setPen(ForeColor());
        painter.drawText(inside, Qt::AlignCenter, text);
        // The second pass repeats the text at the same place, clipped to the bar, so a digit
        // across the edge changes colour there.
        painter.setClipRect(filled);
        painter.setPen(BackColor());
        painter.drawText(inside, Qt::AlignCenter, text);
    }
    QPainter screen(this);
    screen.drawPixmap(0, 0, picture);
}

}  // namespace pq::ui
