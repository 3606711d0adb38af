/*
 * Checks three secondary windows of the desktop program as live widgets: the about box, the
 * progress window and the error box. The tests reach the first two through the globals AboutBox
 * and Form_Progress. The about tests open their box by triggering the main window's About1 action
 * and then act on it with simulated clicks and keys. The error tests put a MessageBoxCatcher in
 * place before a failure is raised and then read what it recorded. The moc include at the end is
 * needed because UrlCatcher declares Q_OBJECT inside a .cpp file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <new>

#include <pixelquarry/Failure.h>

#include "Application.h"
#include "UiTestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

using namespace pq::ui;

namespace {

class AboutBoxTest : public pqtest::WindowsTest {
  protected:
    // The main window is shown and active before each test body runs, the state in which a user
    // would pick the About entry.
    AboutBoxTest() {
        FormMain->show();
        QApplication::setActiveWindow(FormMain);
    }

    // How many about boxes are showing.
    static int VisibleBoxes() {
        int count = 0;
        // Walks all top-level widgets instead of asking the AboutBox global, so that a second box
        // made by a repeated trigger would be counted too. Hidden boxes do not count.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TAboutBox*>(window) != nullptr && window->isVisible()) ++count;
        }
        return count;
    }

    // The second trigger must reuse the box that the first one showed. A failed ASSERT leaves only
    // this helper, not the calling test, which then runs on with its own checks.
    static void ShowTwice() {
        FormMain->About1->trigger();
        FormMain->About1->trigger();
        ASSERT_EQ(VisibleBoxes(), 1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(AboutBox));
    }
};

TEST_F(AboutBoxTest, StaysOnTopWithOnlyCloseAndPlacesItsTextsAndOkButton) {
    EXPECT_EQ(AboutBox->windowTitle(), "About");
    EXPECT_EQ(AboutBox->size(), QSize(298, 213));
    EXPECT_FALSE(AboutBox->isModal());
    const Qt::WindowFlags flags = AboutBox->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);

    EXPECT_EQ(AboutBox->Panel1->geometry(), QRect(8, 8, 281, 161));
    EXPECT_EQ(AboutBox->ProgramIcon->geometry(), QRect(8, 8, 96, 60));
    EXPECT_EQ(AboutBox->ProductName->pos(), QPoint(112, 16));
    EXPECT_EQ(AboutBox->ProductName->text(), "Pixelquarry win32");
    EXPECT_EQ(AboutBox->Version->pos(), QPoint(112, 40));
    EXPECT_EQ(AboutBox->Version->text(), "Version 1.3 beta");
    EXPECT_EQ(AboutBox->Copyright->pos(), QPoint(8, 80));
    EXPECT_FALSE(AboutBox->Copyright->text().isEmpty());
    EXPECT_EQ(AboutBox->Comments->pos(), QPoint(8, 104));
    EXPECT_EQ(AboutBox->Comments->width(), 225);
    EXPECT_TRUE(AboutBox->Comments->wordWrap());
    // The label's text may hold markup for the link, so it goes through a text document and only
    // the words a reader sees are compared.
    QTextDocument shown;
    shown.setHtml(AboutBox->Comments->text());
    EXPECT_EQ(shown.toPlainText(), QString("visit %1 for updates").arg(kUpdatesAddress));
    // QRect::bottom() is top + height - 1. With the top at 104 and a panel height of 161, the
    // wrapped text may be at most 58 pixels high: 104 + 58 - 1 = 161.
    EXPECT_LE(AboutBox->Comments->geometry().bottom(), AboutBox->Panel1->height());
    EXPECT_EQ(AboutBox->OKButton->geometry(), QRect(111, 180, 75, 25));
    EXPECT_EQ(AboutBox->OKButton->text(), "OK");
    EXPECT_TRUE(AboutBox->OKButton->isDefault());
    EXPECT_EQ(AboutBox->Panel1->focusPolicy(), Qt::NoFocus);
}

// The picture's white background is left out, so the panel shows through it.
TEST_F(AboutBoxTest, PictureBackgroundIsTransparent) {
    const QImage picture = AboutBox->ProgramIcon->pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(96, 60));
    EXPECT_EQ(qAlpha(picture.pixel(0, 59)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(95, 0)), 0);
    // The picture has 96 * 60 = 5760 pixels. Two clear corners alone would also pass if everything
    // had been masked out, so more than 500 pixels must remain fully opaque.
    int opaque = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 96; ++x) opaque += qAlpha(picture.pixel(x, y)) == 255 ? 1 : 0;
    }
    EXPECT_GT(opaque, 500) << "the picture itself stays";

    // A picture of eight pixels, all dark but the white one at (3, 0). The bottom-left pixel (0,
    // 1) is dark, so (0, 0), which has the same colour, turns transparent while the white one
    // stays. This shows that the corner's colour decides, not white as such.
    QImage flat(4, 2, QImage::Format_RGB32);
    flat.fill(qRgb(10, 20, 30));
    flat.setPixel(3, 0, qRgb(255, 255, 255));
    const QImage masked = TransparentPicture(flat).toImage();
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0) << "the bottom-left colour is the transparent one";
    EXPECT_EQ(qAlpha(masked.pixel(3, 0)), 255);
}

TEST_F(AboutBoxTest, OneBoxHiddenByOkEnterAndClose) {
    struct Row {
        const char* name;
        std::function<void()> hide;
    };
    // The close button has to stay the last row: the check after the loop expects a result of 0,
    // whereas OK leaves 1.
    const std::vector<Row> rows = {
        {"OK clicked", [] { QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton); }},
        {"Enter", [] { QTest::keyClick(AboutBox, Qt::Key_Return); }},
        {"Space on OK", [] { QTest::keyClick(AboutBox->OKButton, Qt::Key_Space); }},
        {"close button or Alt+F4", [] { pqtest::DesktopClose(AboutBox); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each way of hiding starts from a box opened anew, since the row before has hidden it.
        ShowTwice();
        row.hide();
        EXPECT_FALSE(AboutBox->isVisible());
        EXPECT_EQ(VisibleBoxes(), 0);
        EXPECT_TRUE(FormMain->isVisible());
        EXPECT_TRUE(FormMain->isEnabled());
    }
    EXPECT_EQ(AboutBox->result(), 0) << "the last one was the close button";
}

// Takes the addresses the program asks the desktop to open, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // The handler holds for the whole process, from construction until the destructor unregisters
    // it; left registered, it would refer to a destroyed object. Open is found by its name, so it
    // must remain a slot.
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    std::vector<QUrl> opened;

  public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

// The web address is a link: a click opens it in the user's browser. The OK button stays the
// only control that takes the focus.
TEST_F(AboutBoxTest, TheAddressOpensInTheBrowser) {
    ShowTwice();
    QLabel* comments = AboutBox->Comments;
    EXPECT_EQ(comments->focusPolicy(), Qt::NoFocus);
    UrlCatcher catcher;
    // The address starts the first line, after "visit ".
    const QFontMetrics metrics(comments->font());
    // The offset is measured in the label's own font, so it follows the font in use. Twenty pixels
    // further on lies inside the address and not on its edge, and half a line height is the middle
    // of the first line.
    const QPoint onAddress(metrics.horizontalAdvance("visit ") + 20, metrics.height() / 2);
    QTest::mouseMove(comments, onAddress);
    QTest::mouseClick(comments, Qt::LeftButton, {}, onAddress);
    // Stops the test here when nothing was caught, because the next line reads the first element.
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QUrl(kUpdatesAddress));

    QTest::mouseClick(comments, Qt::LeftButton, {}, QPoint(2, metrics.height() / 2));
    EXPECT_EQ(catcher.opened.size(), 1u) << "\"visit\" is no link";
    EXPECT_TRUE(AboutBox->isVisible());
}

// Escape closes the box as it closes every dialog on the desktop; OK closes it too.
TEST_F(AboutBoxTest, EscapeClosesTheBoxAsOkDoes) {
    ShowTwice();
    QTest::keyClick(AboutBox, Qt::Key_Escape);
    EXPECT_FALSE(AboutBox->isVisible());
    // Escape must leave the box usable: the same action has to bring it back.
    FormMain->About1->trigger();
    ASSERT_TRUE(AboutBox->isVisible());
    QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    EXPECT_FALSE(AboutBox->isVisible());
    EXPECT_EQ(AboutBox->result(), 1) << "OK records its modal result";
}

TEST_F(AboutBoxTest, ComesBackWhereItWasLeft) {
    ShowTwice();
    // The move is relative to wherever the box was first placed, and the position is read back
    // afterwards, so the comparison uses where the box really ended up.
    AboutBox->move(AboutBox->pos() + QPoint(37, 23));
    const QPoint moved = AboutBox->pos();
    AboutBox->OKButtonClick();
    FormMain->About1->trigger();
    EXPECT_EQ(AboutBox->pos(), moved);
}

TEST_F(AboutBoxTest, ClosingTheMainWindowEndsTheProgramWithTheBoxOpen) {
    // A zero delay runs this once exec() has started its event loop. Closing the window before
    // that would leave no running loop to end.
    QTimer::singleShot(0, [] {
        ShowTwice();
        FormMain->close();
    });
    // A loop that goes on is left after five seconds with code 7, so the comparison with 0 fails
    // and the test does not hang.
    QTimer::singleShot(5000, [] { QApplication::exit(7); });  // only if it did not end
    EXPECT_EQ(QApplication::exec(), 0);
}

class ProgressWindowTest : public pqtest::WindowsTest {};

TEST_F(ProgressWindowTest, ToolWindowWithoutButtonsHoldsOneGaugeFrom0To100) {
    EXPECT_EQ(Form_Progress->windowTitle(), "Progress");
    EXPECT_EQ(Form_Progress->size(), QSize(317, 32));
    const Qt::WindowFlags flags = Form_Progress->windowFlags();
    // Window types share bits: Qt::Tool contains the bits of Qt::Dialog, for instance. Only
    // masking and comparing for equality tells them apart.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form_Progress->Panel1->geometry(), QRect(0, 0, 317, 32));
    EXPECT_EQ(Form_Progress->Panel1->Outer(), BevelPanel::Bevel::Raised);
    // The gauge leaves one pixel of the panel free on each side: 1 + 315 + 1 = 317 across and 1 +
    // 30 + 1 = 32 down.
    EXPECT_EQ(Form_Progress->CGauge->geometry(), QRect(1, 1, 315, 30));
    EXPECT_EQ(Form_Progress->CGauge->MinValue(), 0);
    EXPECT_EQ(Form_Progress->CGauge->MaxValue(), 100);
    EXPECT_EQ(Form_Progress->CGauge->Progress(), 0);
    EXPECT_EQ(Form_Progress->font().pixelSize(), 11);
}

TEST_F(ProgressWindowTest, DrivenByAFolderRunAndPlacedOnce) {
    pq::ProgressDisplay& display = *Form_Progress;
    display.Show("Processing /photos/trip");
    EXPECT_TRUE(Form_Progress->isVisible());
    EXPECT_EQ(Form_Progress->windowTitle(), "Processing /photos/trip");
    display.SetMaxValue(3);
    display.AddProgress(1);
    // One step of three is 33.3 percent, reported as a whole 33.
    EXPECT_EQ(Form_Progress->CGauge->PercentDone(), 33);
    // Taking 3 from a progress of 1 would give -2. After Hide the gauge must read 0 all the same.
    display.AddProgress(-3);
    display.Hide();
    EXPECT_FALSE(Form_Progress->isVisible());
    EXPECT_EQ(Form_Progress->CGauge->Progress(), 0);

    // The user cannot close it while it is shown.
    display.Show("Processing /photos/trip/day2");
    Form_Progress->close();  // the program's own close hides it
    EXPECT_FALSE(Form_Progress->isVisible());
    display.Show("Processing /photos/trip/day2");
    pqtest::DesktopClose(Form_Progress);
    EXPECT_TRUE(Form_Progress->isVisible());

    // Centred only the first time; moved, it comes back where it was.
    const QPoint moved = Form_Progress->pos() + QPoint(-50, 40);
    Form_Progress->move(moved);
    display.Hide();
    display.Show("Processing /other");
    EXPECT_EQ(Form_Progress->pos(), moved);
    EXPECT_EQ(Form_Progress->windowTitle(), "Processing /other");
    display.Hide();
}

class ErrorBoxTest : public pqtest::WindowsTest {};

TEST_F(ErrorBoxTest, TitleIconOneButtonAndTheClosingPeriod) {
    struct Row {
        const char* message;
        const char* shown;
    };
    // A period is added after a letter, even the two-byte é of the last row, whose final byte is
    // no ASCII letter. Texts that end in a period, a parenthesis or an exclamation mark stay as
    // they are, and an empty message stays empty.
    const Row rows[] = {
        {"Cannot create file index.html", "Cannot create file index.html."},
        {"Done.", "Done."},
        {"List index out of bounds (5)", "List index out of bounds (5)"},
        {"Careful!", "Careful!"},
        {"", ""},
        {"Cannot create file caf\xc3\xa9", "Cannot create file caf\xc3\xa9."},
    };
    FormMain->show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // A catcher for each row, so the count of one below refers to this message alone.
        pqtest::MessageBoxCatcher boxes;
        ShowFailure(pq::Failure(row.message));
        ASSERT_EQ(boxes.Seen().size(), 1u);
        const pqtest::SeenMessageBox& box = boxes.Seen()[0];
        EXPECT_EQ(box.title, "Pixelquarry");
        EXPECT_EQ(box.text, QString::fromUtf8(row.shown));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttonCount, 1);
        EXPECT_TRUE(box.okButton);
    }
}

TEST_F(ErrorBoxTest, HandlersRouteFailuresToTheBoxAndGoOn) {
    FormMain->show();
    pqtest::MessageBoxCatcher boxes;
    bool after = false;
    // The exception must not leave RunHandler: it would end the test body and the second handler
    // would never set the flag.
    RunHandler([] { throw pq::Failure("I/O error 21"); });
    RunHandler([&] { after = true; });
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, "I/O error 21.");
    EXPECT_TRUE(after);
}

// Memory that ran out reads as the command line prints it, not as the C++ library names it.
TEST_F(ErrorBoxTest, MemoryThatRanOutShowsTheSystemsMessage) {
    FormMain->show();
    pqtest::MessageBoxCatcher boxes;
    // Both kinds of exception, the standard one and the program's own, must end in the same words,
    // with the closing period added.
    RunHandler([] { throw std::bad_alloc(); });
    RunHandler([] { throw pq::OutOfMemory(); });
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[0].text, "Cannot allocate memory.");
    EXPECT_EQ(boxes.Seen()[1].text, "Cannot allocate memory.");
}

}  // namespace

#include "dialogs_test.moc"
