#include "CSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <limits>

namespace pq::ui {

namespace {
constexpr int kArrowButtonWidth = 15;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;
}  // namespace

std::optional<std::int32_t> ParseSpinEditText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulated as a negative number, so that -2147483648 fits as well.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

SpinArrowButton::SpinArrowButton(Qt::ArrowType direction, QWidget* parent)
    : QAbstractButton(parent), direction_(direction) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRepeat(true);
    setAutoRepeatDelay(kRepeatDelayMs);
    setAutoRepeatInterval(kRepeatIntervalMs);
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
    QPolygonF triangle;
    if (direction_ == Qt::UpArrow) {
        triangle << QPointF(centre.x() - half, centre.y() + rise)
                 << QPointF(centre.x() + half, centre.y() + rise)
                 << QPointF(centre.x(), centre.y() - rise - 0.5);
    } else {
        triangle << QPointF(centre.x() - half, centre.y() - rise)
                 << QPointF(centre.x() + half, centre.y() - rise)
                 << QPointF(centre.x(), centre.y() + rise + 0.5);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawPolygon(triangle);
}

TCSpinEdit::TCSpinEdit(QWidget* parent)
    : QLineEdit(parent),
      upButton_(new SpinArrowButton(Qt::UpArrow, this)),
      downButton_(new SpinArrowButton(Qt::DownArrow, this)) {
    setTextMargins(0, 0, kArrowButtonWidth, 0);
    connect(upButton_, &QAbstractButton::clicked, this, &TCSpinEdit::UpClick);
    connect(downButton_, &QAbstractButton::clicked, this, &TCSpinEdit::DownClick);
    setText("0");
}

std::int32_t TCSpinEdit::CheckValue(std::int64_t value) const {
    std::int64_t low = std::numeric_limits<std::int32_t>::min();
    std::int64_t high = std::numeric_limits<std::int32_t>::max();
    if (maxValue_ != minValue_) {
        low = minValue_;
        high = maxValue_;
    }
    return static_cast<std::int32_t>(std::clamp(value, low, high));
}

std::int32_t TCSpinEdit::Value() {
    const std::optional<std::int32_t> read = ParseSpinEditText(text().toStdString());
    if (!read) {
        const std::int32_t value = CheckValue(minValue_);
        setText(QString::number(value));
        return value;
    }
    return CheckValue(*read);
}

void TCSpinEdit::SetValue(std::int32_t value) { setText(QString::number(CheckValue(value))); }

// A step past the 32-bit range stops at its end instead of wrapping round to the other sign.
void TCSpinEdit::Step(std::int64_t delta) { SetValue(CheckValue(std::int64_t{Value()} + delta)); }

void TCSpinEdit::UpClick() {
    if (isReadOnly()) return;
    Step(increment_);
}

void TCSpinEdit::DownClick() {
    if (isReadOnly()) return;
    Step(-std::int64_t{increment_});
}

bool TCSpinEdit::IsAcceptedCharacter(QChar character) const {
    if (character >= QLatin1Char('0') && character <= QLatin1Char('9')) return true;
    if (character == QLatin1Char('+') || character == QLatin1Char('-')) return true;
    if (QLocale().decimalPoint() == QString(character)) return true;
    // Control characters (Backspace, the clipboard keys) go through; Enter does not.
    return character.unicode() < 0x20 && character != QLatin1Char('\r');
}

void TCSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        UpClick();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down) {
        DownClick();
        event->accept();
        return;
    }
    // Alt and Meta combinations are commands (access keys, the menu), not typed characters.
    const bool typed = !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
    QString characters = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) characters = "\r";
    if (typed && !characters.isEmpty()) {
        for (QChar character : characters) {
            if (!IsAcceptedCharacter(character)) {
                QApplication::beep();
                event->accept();
                emit characterRefused();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TCSpinEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Value();
}

void TCSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Both buttons sit inside the frame at the right end, up above down.
    const int frame = 2;
    const int inner = height() - 2 * frame;
    const int upHeight = inner / 2;
    const int x = width() - frame - kArrowButtonWidth;
    upButton_->setGeometry(x, frame, kArrowButtonWidth, upHeight);
    downButton_->setGeometry(x, frame + upHeight, kArrowButtonWidth, inner - upHeight);
}

}  // namespace pq::ui
