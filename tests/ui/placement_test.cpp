/*
 * Checks window placement in two stages: first the centring arithmetic on plain rectangles, then
 * real windows on the screens at hand. The window tests put the mouse on a screen, open the
 * windows through their own show methods and compare the resulting frames with that screen's free
 * area. The mouse has to be moved first, because it decides the screen at the moment a window
 * opens.
 */
#include "Placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "UiTestSupport.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

using namespace pq::ui;

namespace {

TEST(PlacementTest, CentredInsideTheFreeArea) {
    struct Row {
        const char* name;
        QSize frame;
        QRect available;
        QPoint topLeft;
    };
    // Each coordinate is the area's origin plus half the space left over: (1280 - 400) / 2 = 440
    // and 40 + (860 - 600) / 2 = 170. An odd remainder rounds down, so 640 - 401 = 239 gives 119.
    // A frame larger than the area starts at the area's left or top edge instead of going
    // negative, which keeps the title bar on the screen.
    const std::vector<Row> rows = {
        {"centred", {400, 600}, {0, 0, 1280, 900}, {440, 150}},
        {"a task bar above the free area", {400, 600}, {0, 40, 1280, 860}, {440, 170}},
        {"on the screen to the right", {400, 300}, {1280, 0, 1920, 1080}, {2040, 390}},
        {"exactly as tall as the area", {400, 450}, {0, 0, 640, 450}, {120, 0}},
        // The main window at twice the size on a 1280 x 900 screen.
        {"taller than the area", {401, 600}, {0, 0, 640, 450}, {119, 0}},
        {"taller, below a task bar", {401, 600}, {0, 30, 640, 420}, {119, 30}},
        {"wider and taller than the area", {800, 600}, {100, 20, 640, 450}, {100, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CentredInside(row.frame, row.available), row.topLeft);
    }
}

class WindowPlacementTest : public pqtest::WindowsTest {
  protected:
    // The window's frame, with the margins the window manager gave it or the ones assumed.
    static QRect Frame(QWidget* window) {
        // geometry() leaves out the title bar and borders, which must be inside the free area as
        // well.
        return window->geometry().marginsAdded(FrameMargins(window));
    }

    static void ExpectInside(QWidget* window, QScreen* screen) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(window->screen(), screen);
        const QRect available = screen->availableGeometry();
        EXPECT_TRUE(available.contains(Frame(window)))
            << "frame " << Frame(window).x() << "," << Frame(window).y() << " "
            << Frame(window).width() << "x" << Frame(window).height() << " not inside "
            << available.width() << "x" << available.height();
    }

    // The progress window is hidden again before it is measured; a hidden widget keeps its
    // geometry.
    static void ShowAll() {
        FormMain->show();
        AboutBox->ShowBox();
        Form_Progress->Show("Processing /photos");
        Form_Progress->Hide();
    }
};

// Each window opens inside the free area of its screen; where the main window is taller than
// the screen (a small screen at a large scale), its client area scrolls, so the Create button
// can still be reached.
TEST_F(WindowPlacementTest, EveryWindowOpensInsideTheFreeArea) {
    // Fixes the screen the windows should open on, wherever an earlier test left the mouse.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    ShowAll();
    QScreen* screen = QGuiApplication::primaryScreen();
    for (QWidget* window : {static_cast<QWidget*>(FormMain), static_cast<QWidget*>(AboutBox),
                            static_cast<QWidget*>(Form_Progress)}) {
        ExpectInside(window, screen);
    }

    QScrollArea* scroller = FormMain->ClientScroller();
    const QSize client(TFormMain::kClientWidth, TFormMain::kClientHeight);
    // The menu bar sits above the scroller and adds to the height only.
    const QSize natural = client + QSize(0, FormMain->MainMenu1->height());
    // Taken after the windows are shown, when the window manager's real margins can be known. A
    // free area 450 high cannot hold the 542 of the client area and leads to the second branch.
    const QSize room = screen->availableGeometry().size().shrunkBy(FrameMargins(FormMain));
    if (room.height() >= natural.height() && room.width() >= natural.width()) {
        EXPECT_EQ(scroller->size(), client) << "the whole client area, no scroll bars";
        EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
    } else {
        EXPECT_LT(scroller->height(), client.height());
        EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(FormMain->ClientArea()->size(), client) << "the layout itself is unchanged";
        // An empty visible region means that the button is wholly clipped before scrolling;
        // otherwise the scroll below would prove nothing.
        EXPECT_TRUE(FormMain->Button_Create->visibleRegion().isEmpty());
        scroller->ensureWidgetVisible(FormMain->Button_Create);
        // The visible region is in the button's own coordinates, so it equals rect() when no part
        // is clipped.
        EXPECT_EQ(FormMain->Button_Create->visibleRegion().boundingRect(),
                  FormMain->Button_Create->rect())
            << "scrolled down, the whole Create button shows";
    }
    EXPECT_EQ(FormMain->minimumSize(), FormMain->maximumSize()) << "still not resizable";
}

TEST_F(WindowPlacementTest, WindowsOpenOnTheScreenTheMouseIsOn) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "needs a second screen (the @2x run has one)";
    QScreen* second = screens[1];
    QCursor::setPos(second->geometry().center());
    // If the mouse did not really move, the checks below would test the wrong screen, so the test
    // stops here.
    ASSERT_EQ(ScreenUnderMouse(), second);
    ShowAll();
    for (QWidget* window : {static_cast<QWidget*>(FormMain), static_cast<QWidget*>(AboutBox),
                            static_cast<QWidget*>(Form_Progress)}) {
        ExpectInside(window, second);
    }
    // The mouse position outlives the test, so it is put back on the first screen.
    QCursor::setPos(screens[0]->geometry().center());
}

}  // namespace
