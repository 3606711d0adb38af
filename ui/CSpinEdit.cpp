#include "CSpinEdit.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <limits>

#include <pixelquarry/WholeNumber.h>

#include "Fonts.h"

namespace pq::ui {

namespace {
// Narrow buttons leave the text as much of the box as they can; the arrows are 6 pixels wide.
constexpr int kArrowButtonWidth = 11;
// A line edit keeps this much blank room on each side of its text, inside the frame.
constexpr int kLineEditTextMargin = 2;
// Smaller than this, digits are no longer told apart at the normal scale.
constexpr int kSmallestPixelSize = 8;
}  // namespace

TCSpinEdit::TCSpinEdit(QWidget* parent)
    : QLineEdit(parent),
      upButton_(new SpinArrowButton(Qt::UpArrow, this)),
      downButton_(new SpinArrowButton(Qt::DownArrow, this)) {
    setTextMargins(0, 0, kArrowButtonWidth, 0);
    connect(upButton_, &QAbstractButton::clicked, this, &TCSpinEdit::UpClick);
    connect(downButton_, &QAbstractButton::clicked, this, &TCSpinEdit::DownClick);
    connect(this, &QLineEdit::textChanged, this, &TCSpinEdit::FitFont);
    setText("0");
}

QRect TCSpinEdit::ContentsRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

int TCSpinEdit::TextRoom() const {
    const QRect contents = ContentsRect();
    const QMargins margins = textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
}

// The window's font while the text fits; else the largest narrow font that fits, down to the
// smallest readable one.
void TCSpinEdit::FitFont() {
    if (fitting_) return;
    fitting_ = true;
    const QFont inherited =
        parentWidget() != nullptr ? parentWidget()->font() : QApplication::font();
    const int room = TextRoom();
    const QString shown = text();
    // As a line edit measures it before it scrolls: the text, a pixel for the cursor, and the
    // font's widest overhang on either side.
    auto fits = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        const int overhang =
            std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
        return qRound(QFontMetricsF(font).horizontalAdvance(shown)) + 1 + overhang <= room;
    };
    QFont chosen = inherited;
    if (!fits(inherited)) {
        for (int size = QFontInfo(inherited).pixelSize(); size >= kSmallestPixelSize; --size) {
            chosen = NarrowFont(size);
            if (fits(chosen)) break;
        }
    }
    if (font() != chosen) setFont(chosen);
    fitting_ = false;
}

void TCSpinEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The window's font reaches the box when it is placed in the window, and the style's frame
    // decides the room.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange) FitFont();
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
    const std::optional<std::int32_t> read = ParseWholeNumber(text().toStdString());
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
    // A number too long for the box shows its sign and first digits, not its last ones.
    setCursorPosition(0);
}

void TCSpinEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Both buttons sit inside the frame at the right end, up above down.
    const int frame = ContentsRect().left();
    const int inner = height() - 2 * frame;
    const int upHeight = inner / 2;
    const int x = width() - frame - kArrowButtonWidth;
    upButton_->setGeometry(x, frame, kArrowButtonWidth, upHeight);
    downButton_->setGeometry(x, frame + upHeight, kArrowButtonWidth, inner - upHeight);
    FitFont();
}

}  // namespace pq::ui
