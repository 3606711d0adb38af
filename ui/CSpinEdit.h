#pragma once

#include <QLineEdit>
#include <cstdint>

#include "SpinArrowButton.h"

namespace pq::ui {

// A single-line number box with up and down arrow buttons. MinValue and MaxValue both 0 mean
// "no bounds": every 32-bit number stays as typed, 0 and negative numbers included.
//
// The box is only 41 pixels wide, room for three digits in the window font. A longer number is
// shown in a narrower and, if need be, smaller font, so that a user reads what the run will
// use; one too long even for that starts at its first character once the focus leaves.
class TCSpinEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TCSpinEdit(QWidget* parent = nullptr);

    // The text read as a number. A text that is not a number reads as MinValue and is
    // replaced by it at that moment.
    std::int32_t Value();
    void SetValue(std::int32_t value);

    std::int32_t MinValue() const { return minValue_; }
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMinValue(std::int32_t value) { minValue_ = value; }
    void SetMaxValue(std::int32_t value) { maxValue_ = value; }
    std::int32_t Increment() const { return increment_; }

    // The arrow buttons' and arrow keys' steps.
    void UpClick();
    void DownClick();

    SpinArrowButton* UpButton() const { return upButton_; }
    SpinArrowButton* DownButton() const { return downButton_; }

    // The width left for the text between the frame and the arrow buttons.
    int TextRoom() const;

  signals:
    // A typed character was refused (and the beep sounded).
    void characterRefused();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::int32_t CheckValue(std::int64_t value) const;
    void Step(std::int64_t delta);
    bool IsAcceptedCharacter(QChar character) const;
    void FitFont();
    // The part of the box inside its frame, as the style draws it.
    QRect ContentsRect() const;

    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
    std::int32_t increment_ = 1;
    SpinArrowButton* upButton_;
    SpinArrowButton* downButton_;
    bool fitting_ = false;
};

}  // namespace pq::ui
