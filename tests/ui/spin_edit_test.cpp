#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <set>

#include "CSpinEdit.h"
#include "UiTestSupport.h"
#include "Unit1.h"

using pq::ui::TCSpinEdit;

namespace {

// Which texts are numbers is the whole-number reader's table; here, what the box does with
// each kind: a number stays as typed, anything else is replaced by the lower bound, 0.
TEST(SpinEditTest, ValueReadsTheTextAndTurnsANonNumberIntoZero) {
    struct Row {
        const char* text;
        int value;
        const char* textAfter;
    };
    const Row rows[] = {
        {"", 0, "0"},
        {"-5", -5, "-5"},
        {"+090", 90, "+090"},
        {" 7", 7, " 7"},
        {"-2147483648", std::numeric_limits<int>::min(), "-2147483648"},
        {"12x", 0, "0"},
        {"2147483648", 0, "0"},
        {"1.5", 0, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("'") + row.text + "'");
        TCSpinEdit edit;
        edit.setText(row.text);
        EXPECT_EQ(edit.Value(), row.value);
        EXPECT_EQ(edit.text(), row.textAfter);
    }
}

TEST(SpinEditTest, NoBoundsByDefault) {
    TCSpinEdit edit;
    EXPECT_EQ(edit.MinValue(), 0);
    EXPECT_EQ(edit.MaxValue(), 0);
    EXPECT_EQ(edit.Increment(), 1);
    edit.SetValue(-40000);
    EXPECT_EQ(edit.Value(), -40000);
}

TEST(SpinEditTest, ArrowStepsWritePlainDecimals) {
    struct Row {
        const char* name;
        const char* text;
        bool up;
        const char* textAfter;
    };
    const Row rows[] = {
        {"up from 90", "90", true, "91"},
        {"down from 90", "90", false, "89"},
        {"down through zero", "0", false, "-1"},
        {"up rewrites a sign and zeros", "+090", true, "91"},
        {"up from a non-number", "abc", true, "1"},
        {"down from an empty box", "", false, "-1"},
        {"up stops at the top of the range", "2147483647", true, "2147483647"},
        {"down stops at the bottom", "-2147483648", false, "-2147483648"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* how : {"button", "key"}) {
            SCOPED_TRACE(how);
            TCSpinEdit edit;
            edit.resize(41, 22);
            edit.setText(row.text);
            if (how == std::string("button")) {
                QTest::mouseClick(row.up ? edit.UpButton() : edit.DownButton(), Qt::LeftButton);
            } else {
                QTest::keyClick(&edit, row.up ? Qt::Key_Up : Qt::Key_Down);
            }
            EXPECT_EQ(edit.text(), row.textAfter);
        }
    }
}

TEST(SpinEditTest, ArrowButtonsSitInsideTheRightEndUpAboveDown) {
    TCSpinEdit edit;
    edit.resize(41, 22);
    edit.show();
    const QRect up = edit.UpButton()->geometry();
    const QRect down = edit.DownButton()->geometry();
    EXPECT_LE(up.right(), 40);
    EXPECT_GE(up.left(), 20);
    EXPECT_EQ(up.left(), down.left());
    EXPECT_EQ(up.bottom() + 1, down.top());
    EXPECT_EQ(edit.UpButton()->focusPolicy(), Qt::NoFocus);
}

// A click makes its step when the button is let go; held down, the button repeats its step
// after 400 ms and then every 100 ms.
TEST(SpinEditTest, HeldArrowButtonRepeats) {
    TCSpinEdit edit;
    edit.resize(41, 22);
    edit.show();
    edit.SetValue(90);
    EXPECT_EQ(edit.UpButton()->autoRepeatDelay(), 400);
    EXPECT_EQ(edit.UpButton()->autoRepeatInterval(), 100);

    QTest::mousePress(edit.UpButton(), Qt::LeftButton);
    EXPECT_EQ(edit.Value(), 90) << "no step while the button is only pressed";
    // Waits for the repeats themselves, not for a time: a busy machine only makes them later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.Value() >= 92; }, 10000))
        << "the held button repeats its step";
    const int held = edit.Value();
    QTest::mouseRelease(edit.UpButton(), Qt::LeftButton);
    EXPECT_EQ(edit.Value(), held + 1) << "letting go makes one more step";

    QTest::mouseClick(edit.DownButton(), Qt::LeftButton);
    EXPECT_EQ(edit.Value(), held);
}

TEST(SpinEditTest, TypingFilterRefusesEnterAndLettersWithABeep) {
    QLocale::setDefault(QLocale::c());
    struct Row {
        const char* name;
        Qt::Key key;
        const char* typed;  // the key's text
        bool refused;
    };
    const Row rows[] = {
        {"digit", Qt::Key_7, "7", false},      {"minus", Qt::Key_Minus, "-", false},
        {"plus", Qt::Key_Plus, "+", false},    {"decimal separator", Qt::Key_Period, ".", false},
        {"letter", Qt::Key_A, "a", true},      {"capital", Qt::Key_X, "X", true},
        {"Enter", Qt::Key_Return, "\r", true}, {"keypad Enter", Qt::Key_Enter, "\r", true},
        {"blank", Qt::Key_Space, " ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCSpinEdit edit;
        edit.setText("12");
        edit.setCursorPosition(2);
        QSignalSpy beeps(&edit, &TCSpinEdit::characterRefused);
        QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier, QString::fromLatin1(row.typed));
        QApplication::sendEvent(&edit, &press);
        EXPECT_EQ(beeps.count(), row.refused ? 1 : 0);
        EXPECT_EQ(edit.text(), row.refused ? QString("12") : "12" + QString::fromLatin1(row.typed));
    }
}

TEST(SpinEditTest, TheDecimalSeparatorIsTheUsersOne) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TCSpinEdit edit;
    edit.setText("");
    QSignalSpy beeps(&edit, &TCSpinEdit::characterRefused);
    QTest::keyClicks(&edit, "1,5");
    EXPECT_EQ(edit.text(), "1,5");
    QTest::keyClicks(&edit, ".");
    EXPECT_EQ(edit.text(), "1,5");
    EXPECT_EQ(beeps.count(), 1);
    QLocale::setDefault(QLocale::c());
}

TEST(SpinEditTest, ControlKeysAndPasteAreNotFiltered) {
    TCSpinEdit edit;
    edit.setText("123");
    edit.setCursorPosition(3);
    QSignalSpy beeps(&edit, &TCSpinEdit::characterRefused);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "12");
    edit.selectAll();
    edit.insert("12x");  // as a paste does: not filtered
    EXPECT_EQ(edit.text(), "12x");
    EXPECT_EQ(beeps.count(), 0);
}

TEST(SpinEditTest, LosingTheFocusReadsTheValueOnce) {
    QWidget window;
    auto* edit = new TCSpinEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    edit->setText("12x");
    other->setFocus();
    EXPECT_EQ(edit->text(), "0");
}

// The columns of a picture of a line edit that hold text, in device pixels: dark pixels inside
// the frame, left of `end`. A line edit with the focus is drawn without its cursor, which only
// a read-only one leaves out; its text does not move for that.
std::set<int> InkColumns(QLineEdit* widget, int end) {
    const bool readOnly = widget->isReadOnly();
    widget->setReadOnly(true);
    const QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    widget->setReadOnly(readOnly);
    const qreal ratio = picture.devicePixelRatio();
    std::set<int> columns;
    const int top = static_cast<int>(3 * ratio);
    const int bottom = picture.height() - static_cast<int>(3 * ratio);
    for (int x = static_cast<int>(2 * ratio); x < static_cast<int>(end * ratio); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (qGray(picture.pixel(x, y)) < 110) {
                columns.insert(x);
                break;
            }
        }
    }
    return columns;
}

class SizeBoxTextTest : public pqtest::WindowsTest {
  protected:
    SizeBoxTextTest() {
        pq::ui::FormMain->show();
        QApplication::setActiveWindow(pq::ui::FormMain);
        EXPECT_TRUE(QTest::qWaitForWindowActive(pq::ui::FormMain));
    }

    // Where the text shows in `box`, compared with the same text in the same font in a line edit
    // wide enough for anything: the same columns mean nothing is cut off or scrolled away.
    static void ExpectShownFromItsStart(TCSpinEdit* box, bool whole) {
        QLineEdit reference;
        reference.setFont(box->font());
        reference.setText(box->text());
        reference.resize(400, box->height());  // drawn without being shown: the focus stays
        const int end = box->UpButton()->x();
        const std::set<int> full = InkColumns(&reference, 390);
        std::set<int> expected;
        for (int column : full) {
            if (column < end * reference.devicePixelRatio()) expected.insert(column);
        }
        ASSERT_FALSE(expected.empty());
        if (whole) {
            EXPECT_EQ(expected, full) << "the whole text fits left of the arrow buttons";
        }
        EXPECT_EQ(InkColumns(box, end), expected);
    }
};

// A size box shows the whole of a number up to five characters, in the window font where it
// fits and in a narrower one otherwise, while it is typed and after the focus has left; a
// longer one shows its start. Also at twice the size (the @2x run).
TEST_F(SizeBoxTextTest, TheWholeNumberIsReadable) {
    TCSpinEdit* box = pq::ui::FormMain->SpinEdit_Width;
    const QFont windowFont = pq::ui::FormMain->font();
    EXPECT_EQ(box->font(), windowFont) << "90 fits in the window font";
    for (const char* typed : {"+090", "1024", "99999", "-2147483648"}) {
        SCOPED_TRACE(typed);
        const bool whole = std::string(typed).size() <= 5;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        ASSERT_EQ(box->text(), typed);
        if (whole) {
            SCOPED_TRACE("while typing");
            ExpectShownFromItsStart(box, true);
        }
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_FALSE(box->hasFocus());
        SCOPED_TRACE("after the focus left");
        ExpectShownFromItsStart(box, whole);
        EXPECT_GE(QFontInfo(box->font()).pixelSize(), whole ? 9 : 8) << "still readable";
    }
    box->SetValue(90);
    EXPECT_EQ(box->font(), windowFont) << "back in the window font";
}

}  // namespace
