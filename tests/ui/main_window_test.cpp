/*
 * Tests the main window as the user meets it: which windows exist at start-up, where the controls
 * sit, what the menu offers, what ReadSettings returns, and how Tab, arrow, Return and Space keys
 * act. The tests work on the global window pointers, which have to be set by the time the base
 * fixture's constructor is done. The layout and settings tests query the window without showing
 * it. Focus needs an active window, so the keyboard tests use a second fixture that shows and
 * activates it first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <vector>

#include "UiTestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

using namespace pq::ui;

namespace {

// Adds nothing to the base fixture but a suite name. The main window is still hidden when a test
// body starts; a test that needs it on screen calls show() itself.
class MainWindowTest : public pqtest::WindowsTest {};

TEST_F(MainWindowTest, StartUpCreatesTheThreeWindowsInOrderAndShowsOnlyTheMainWindow) {
    // ASSERT stops the test on a null pointer; the lines below dereference all three.
    ASSERT_NE(FormMain, nullptr);
    ASSERT_NE(AboutBox, nullptr);
    ASSERT_NE(Form_Progress, nullptr);
    // The main window is made first: the other two belong to it, in the order they were made.
    EXPECT_EQ(AboutBox->parentWidget(), FormMain);
    EXPECT_EQ(Form_Progress->parentWidget(), FormMain);
    // children() keeps the order in which children were added, so filtering it down to these two
    // windows gives their creation order. Other children of the main window are passed over.
    std::vector<QObject*> owned;
    for (QObject* child : FormMain->children()) {
        if (child == AboutBox || child == Form_Progress) owned.push_back(child);
    }
    EXPECT_EQ(owned, (std::vector<QObject*>{AboutBox, Form_Progress}));

    EXPECT_EQ(QApplication::applicationName(), "Pixelquarry");
    EXPECT_FALSE(FormMain->isVisible()) << "nothing is visible before the loop starts";
    FormMain->show();
    EXPECT_TRUE(FormMain->isVisible());
    EXPECT_FALSE(AboutBox->isVisible());
    EXPECT_FALSE(Form_Progress->isVisible());
    // A parent normally embeds a widget. Here it only ties lifetime and stacking to the main
    // window, and all three must still be top-level windows.
    EXPECT_TRUE(FormMain->isWindow());
    EXPECT_TRUE(AboutBox->isWindow());
    EXPECT_TRUE(Form_Progress->isWindow());
}

TEST_F(MainWindowTest, TitleSizeAndFrameAreFixedAndOnlyCloseIsOffered) {
    EXPECT_EQ(FormMain->windowTitle(), "Pixelquarry win32 V1.3b");
    // The client area is measured without the menu bar, so the window itself has to be taller than
    // 542.
    EXPECT_EQ(FormMain->ClientArea()->size(), QSize(385, 542));
    const Qt::WindowFlags flags = FormMain->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(FormMain->minimumSize(), FormMain->maximumSize()) << "not resizable";
    // pixelSize() returns -1 for a font whose size was set in points, so this also holds the font
    // to a size given in pixels.
    EXPECT_EQ(FormMain->font().pixelSize(), 11);
    EXPECT_FALSE(FormMain->windowIcon().isNull());
    // Copies of one icon share a cache key; different keys mean that the window has an icon of its
    // own and does not just inherit the application's.
    EXPECT_NE(FormMain->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// Every control at its place (relative to its parent), with its caption or text.
TEST_F(MainWindowTest, ControlsSitInTheirGroupsWithTheirCaptions) {
    struct Row {
        QWidget* control;
        QWidget* parent;
        QRect geometry;
        QString caption;
    };
    TFormMain* m = FormMain;
    QWidget* client = m->ClientArea();
    // Adding up the offsets gives the place in the client area: Button_Create lies 24 below the
    // top of GroupBox3, which is at 459, so it covers rows 483 to 523 of the 542.
    const std::vector<Row> rows = {
        {m->GroupBox2, client, {0, 0, 385, 187}, "STEP 1: JPEG Image Directory"},
        {m->GroupBox1, client, {0, 195, 385, 54}, "STEP 2: JPEG Thumbnail Size"},
        {m->GroupBox5, client, {0, 256, 385, 89}, "STEP 3: Choose HTML Body Tag Colors"},
        {m->GroupBox4, client, {0, 352, 385, 105}, "STEP 4: HTML Frame Layout"},
        {m->GroupBox3, client, {0, 459, 385, 81}, "STEP 5: Create Web Page and Thumbnails!"},
        {m->DirectoryListBox, m->GroupBox2, {8, 16, 369, 137}, ""},
        {m->DriveComboBox, m->GroupBox2, {8, 160, 145, 19}, ""},
        {m->Checkbox_Recursive,
         m->GroupBox2,
         {176, 161, 201, 17},
         "Process Child Folders Recursively"},
        {m->SpinEdit_Width, m->GroupBox1, {120, 22, 41, 22}, "90"},
        {m->SpinEdit_Height, m->GroupBox1, {256, 22, 41, 22}, "90"},
        {m->Edit_Bgcolor, m->GroupBox5, {14, 22, 57, 23}, "000000"},
        {m->Edit_Link, m->GroupBox5, {14, 54, 57, 23}, "BBBBBB"},
        {m->Edit_Vlink, m->GroupBox5, {134, 22, 57, 23}, "BBBBBB"},
        {m->Edit_Alink, m->GroupBox5, {134, 54, 57, 23}, "BBBBBB"},
        {m->Edit_Text, m->GroupBox5, {254, 22, 57, 23}, "BBBBBB"},
        {m->Radio_Layout_Left, m->GroupBox4, {16, 24, 49, 17}, "Left"},
        {m->Radio_Layout_Top, m->GroupBox4, {104, 24, 49, 17}, "Top"},
        {m->Radio_Layout_Right, m->GroupBox4, {200, 24, 49, 17}, "Right"},
        {m->Radio_Layout_Bottom, m->GroupBox4, {296, 24, 57, 17}, "Bottom"},
        {m->Image1, m->GroupBox4, {16, 48, 40, 40}, ""},
        {m->Image2, m->GroupBox4, {104, 48, 40, 40}, ""},
        {m->Image3, m->GroupBox4, {200, 48, 40, 40}, ""},
        {m->Image4, m->GroupBox4, {296, 48, 40, 40}, ""},
        {m->Button_Create, m->GroupBox3, {96, 24, 193, 41}, "&Create"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control->objectName().toStdString());
        EXPECT_EQ(row.control->parentWidget(), row.parent);
        EXPECT_EQ(row.control->geometry(), row.geometry);
        // The captions come from three unrelated accessors, and qobject_cast gives null for the
        // classes that do not match. A list, combo box or image matches none of them, so its
        // caption stays a null QString, which compares equal to the "" in its row. Button text
        // keeps its mnemonic mark, hence "&Create".
        QString caption;
        if (auto* box = qobject_cast<QGroupBox*>(row.control)) caption = box->title();
        if (auto* button = qobject_cast<QAbstractButton*>(row.control)) caption = button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(row.control)) caption = edit->text();
        EXPECT_EQ(caption, row.caption);
    }
}

// Labels take the size of their text at their place; the text must fit before the next control
// on its line.
TEST_F(MainWindowTest, LabelsFitBeforeTheNextControl) {
    TFormMain* m = FormMain;
    struct LabelRow {
        QLabel* label;
        QPoint place;
        QString caption;
        int roomTo;  // where the next control on the line begins
    };
    // Label6 and Label7 have no control to their right, so their limit is 385, the width of the
    // group box.
    const std::vector<LabelRow> labels = {
        {m->Label1, {61, 27}, "Pixel Width", 120}, {m->Label2, {194, 26}, "Pixel Height", 256},
        {m->Label3, {74, 25}, "BGCOLOR", 134},     {m->Label4, {74, 57}, "LINK", 134},
        {m->Label5, {194, 25}, "VLINK", 254},      {m->Label6, {194, 57}, "ALINK", 385},
        {m->Label7, {314, 25}, "TEXT", 385},
    };
    for (const LabelRow& row : labels) {
        SCOPED_TRACE(row.caption.toStdString());
        EXPECT_EQ(row.label->pos(), row.place);
        EXPECT_EQ(row.label->text(), row.caption);
        // A label narrower than its size hint would cut off its text, even if it ended before the
        // next control.
        EXPECT_GE(row.label->width(), row.label->sizeHint().width());
        EXPECT_LE(row.label->geometry().right(), row.roomTo);
    }
}

TEST_F(MainWindowTest, ButtonCaptionsFitBesideTheirMarks) {
    TFormMain* m = FormMain;
    for (QAbstractButton* button : std::vector<QAbstractButton*>{
             m->Checkbox_Recursive, m->Radio_Layout_Left, m->Radio_Layout_Top,
             m->Radio_Layout_Right, m->Radio_Layout_Bottom}) {
        SCOPED_TRACE(button->text().toStdString());
        // initFrom copies the button's rectangle, state and font metrics but not its caption,
        // which is set separately. The style needs the rectangle to work out how much room is left
        // beside the mark.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Check boxes and radio buttons have separate style elements, as their marks may differ in
        // size and spacing.
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        const QRect contents = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), contents.width());
    }
}

TEST_F(MainWindowTest, FontsAndDefaults) {
    TFormMain* m = FormMain;
    EXPECT_EQ(m->Button_Create->font().pixelSize(), 24);
    for (QLineEdit* edit :
         {m->Edit_Bgcolor, m->Edit_Link, m->Edit_Vlink, m->Edit_Alink, m->Edit_Text}) {
        EXPECT_EQ(edit->font().pixelSize(), 11);
        // Narrow and wide letters advance equally only in a fixed-width font, so this tests the
        // font actually in use, not the name asked for.
        const QFontMetrics metrics(edit->font());
        EXPECT_EQ(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"))
            << "a fixed-width font in " << edit->objectName().toStdString();
    }
    EXPECT_FALSE(m->Checkbox_Recursive->isChecked());
    EXPECT_TRUE(m->Radio_Layout_Left->isChecked());
    EXPECT_FALSE(m->Radio_Layout_Top->isChecked());
    EXPECT_TRUE(m->Button_Create->isEnabled());
    EXPECT_EQ(m->Image1->pixmap().size(), QSize(40, 40));

    // With nothing edited, the settings must match the texts the controls start with.
    const pq::GallerySettings settings = m->ReadSettings();
    EXPECT_EQ(settings.width, 90);
    EXPECT_EQ(settings.height, 90);
    EXPECT_EQ(settings.bgcolor, "000000");
    EXPECT_EQ(settings.text, "BBBBBB");
    EXPECT_EQ(settings.link, "BBBBBB");
    EXPECT_EQ(settings.vlink, "BBBBBB");
    EXPECT_EQ(settings.alink, "BBBBBB");
    EXPECT_EQ(settings.layout, pq::FrameLayout::Left);
}

TEST_F(MainWindowTest, MenuBarHoldsFileWithExitAndAboutAndExitCloses) {
    TFormMain* m = FormMain;
    EXPECT_EQ(m->menuBar(), m->MainMenu1);
    const QList<QAction*> bar = m->MainMenu1->actions();
    // The size is asserted first because bar[0] and bar[1] would be out of range on a shorter menu
    // bar.
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), "&File");
    EXPECT_EQ(bar[0]->menu(), m->File1);
    EXPECT_EQ(bar[1], m->About1);
    EXPECT_EQ(m->About1->text(), "&About");
    EXPECT_EQ(m->About1->menu(), nullptr);
    ASSERT_EQ(m->File1->actions().size(), 1);
    EXPECT_EQ(m->File1->actions()[0], m->Exit1);
    EXPECT_EQ(m->Exit1->text(), "E&xit");

    // Without show() the window would be invisible anyway, and the check after the trigger would
    // prove nothing.
    m->show();
    m->Exit1->trigger();
    EXPECT_FALSE(m->isVisible()) << "Exit closes the main window";
}

TEST_F(MainWindowTest, SettingsAreReadHeightFirstAndAsTyped) {
    TFormMain* m = FormMain;
    // Neither text is a number, so reading each box replaces its text with "0". That replacement
    // emits textChanged, which is how the test sees the order of the reads.
    m->SpinEdit_Width->setText("wide");
    m->SpinEdit_Height->setText("");
    m->Edit_Bgcolor->setText("#FF0000");
    m->Edit_Text->setText(" red ");
    m->Radio_Layout_Bottom->setChecked(true);
    std::vector<std::string> order;
    // Connected after the texts are set, so that only changes made by ReadSettings are recorded.
    // The setText calls further down add to the list too, so the comparison has to come before
    // them.
    QObject::connect(m->SpinEdit_Height, &QLineEdit::textChanged,
                     [&] { order.push_back("height"); });
    QObject::connect(m->SpinEdit_Width, &QLineEdit::textChanged, [&] { order.push_back("width"); });
    const pq::GallerySettings settings = m->ReadSettings();
    EXPECT_EQ(order, (std::vector<std::string>{"height", "width"}));
    EXPECT_EQ(settings.width, 0);
    EXPECT_EQ(settings.height, 0);
    EXPECT_EQ(m->SpinEdit_Width->text(), "0");
    EXPECT_EQ(m->SpinEdit_Height->text(), "0");
    // Colours are passed on unchecked: the leading # and the blanks round "red" survive.
    EXPECT_EQ(settings.bgcolor, "#FF0000");
    EXPECT_EQ(settings.text, " red ");
    EXPECT_EQ(settings.layout, pq::FrameLayout::Bottom);

    // Texts that are numbers are left as typed: "+090" gives 90 but stays "+090". A negative width
    // is returned as it is.
    m->SpinEdit_Width->setText("-5");
    m->SpinEdit_Height->setText("+090");
    const pq::GallerySettings signs = m->ReadSettings();
    EXPECT_EQ(signs.width, -5);
    EXPECT_EQ(signs.height, 90);
    EXPECT_EQ(m->SpinEdit_Height->text(), "+090");
}

// Shows and activates the main window before each test, since keyboard focus depends on an active
// window.
class ShownMainWindowTest : public pqtest::WindowsTest {
  protected:
    ShownMainWindowTest() {
        FormMain->show();
        QApplication::setActiveWindow(FormMain);
        // EXPECT, because googletest's ASSERT macros cannot be used in a constructor. If
        // activation fails, the failure is recorded and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(FormMain));
    }

    // Presses Tab from the focused control and returns where the focus went.
    QWidget* Tab() {
        // Some widget must have the focus already, as the key is sent straight to it. The focus is
        // looked up again afterwards because the key press moves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    }
};

TEST_F(ShownMainWindowTest, FirstFocusAndTabOrder) {
    TFormMain* m = FormMain;
    EXPECT_EQ(QApplication::focusWidget(), m->DirectoryListBox);
    // The list starts after the directory list and ends with it, so the twelve presses go once
    // round the window. The layout choice and Create come before the colour boxes, although those
    // stand higher up.
    const std::vector<QWidget*> order = {
        m->DriveComboBox,     m->Checkbox_Recursive, m->SpinEdit_Width, m->SpinEdit_Height,
        m->Radio_Layout_Left, m->Button_Create,      m->Edit_Bgcolor,   m->Edit_Link,
        m->Edit_Vlink,        m->Edit_Alink,         m->Edit_Text,      m->DirectoryListBox};
    // Each press starts from where the previous one left the focus, so one wrong stop shifts the
    // rows after it.
    for (QWidget* expected : order) {
        SCOPED_TRACE(expected->objectName().toStdString());
        EXPECT_EQ(Tab(), expected);
    }
}

TEST_F(ShownMainWindowTest, OnlyTheCheckedLayoutButtonIsATabStop) {
    TFormMain* m = FormMain;
    // Checking Right unchecks Left. The height box is the stop just before the layout group, so
    // one Tab from there shows which button takes the focus.
    m->Radio_Layout_Right->setChecked(true);
    m->SpinEdit_Height->setFocus();
    EXPECT_EQ(Tab(), m->Radio_Layout_Right);
    EXPECT_EQ(Tab(), m->Button_Create);

    // The arrow keys move between the buttons and check the one they reach.
    m->Radio_Layout_Right->setFocus();
    // Top is the neighbour to the left of Right, and it becomes the tab stop once it is checked.
    QTest::keyClick(m->Radio_Layout_Right, Qt::Key_Left);
    EXPECT_TRUE(m->Radio_Layout_Top->isChecked());
    m->SpinEdit_Height->setFocus();
    EXPECT_EQ(Tab(), m->Radio_Layout_Top);
}

TEST_F(ShownMainWindowTest, EnterPressesTheFocusedCreateButton) {
    TFormMain* m = FormMain;
    int presses = 0;
    // Replace the request by a counter: only the key handling is looked at here.
    QObject::disconnect(m->Button_Create, &QPushButton::clicked, m, &TFormMain::Button_CreateClick);
    QObject::connect(m->Button_Create, &QPushButton::clicked, [&] { ++presses; });
    m->Button_Create->setFocus();
    // One click per key makes 2; a key that did nothing, or clicked twice, would change the count.
    QTest::keyClick(m->Button_Create, Qt::Key_Return);
    QTest::keyClick(m->Button_Create, Qt::Key_Space);
    EXPECT_EQ(presses, 2);
}

}  // namespace
