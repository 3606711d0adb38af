#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestJpeg.h"
#include "UiTestSupport.h"
#include "Unit1.h"
#include "Unit3.h"

using namespace pq::ui;
namespace fs = std::filesystem;

namespace {

// What the windows looked like at one moment during a request.
struct Snapshot {
    bool createEnabled;
    bool progressVisible;
    QString progressCaption;
    int percent;
};

class CreateRequestWindowTest : public pqtest::WindowsTest {
  protected:
    CreateRequestWindowTest() : base_(fs::canonical(temp_.path()).string()) {
        FormMain->show();
        QApplication::setActiveWindow(FormMain);
        EXPECT_TRUE(QTest::qWaitForWindowActive(FormMain));
    }

    // A folder that a run goes through without making a thumbnail: its two listed files are
    // what an earlier run left, and both are skipped.
    std::string MadeBefore(const std::string& name) {
        const fs::path folder = NewFolder(name);
        pqtest::WriteFile(folder / "thumb_a.jpg", "x");
        pqtest::WriteFile(folder / "pixelquarry.jpg", "x");
        return folder.string();
    }

    // A folder whose first photograph cannot be read as a JPEG.
    std::string Broken(const std::string& name) {
        const fs::path folder = NewFolder(name);
        pqtest::WriteFile(folder / "a.jpg", "not a JPEG file");
        pqtest::WriteFile(folder / "b.jpg", "not a JPEG file");
        return folder.string();
    }

    // A new, empty folder below the test's own.
    fs::path NewFolder(const std::string& name) {
        const fs::path folder = fs::path(base_) / name;
        fs::create_directories(folder);
        return folder;
    }

    void Open(const std::string& folder) { FormMain->DirectoryListBox->ChangeDrive(folder); }

    // Opens the folder for a request over it and everything below it.
    void OpenRecursive(const std::string& folder) {
        Open(folder);
        FormMain->Checkbox_Recursive->setChecked(true);
    }

    // Presses Create and records the windows whenever the request lets them repaint.
    std::vector<Snapshot> PressCreate(const std::function<void(int)>& during = {}) {
        std::vector<Snapshot> seen;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (FormMain->Button_Create->isEnabled()) return;  // not inside the request
            seen.push_back({FormMain->Button_Create->isEnabled(), Form_Progress->isVisible(),
                            Form_Progress->windowTitle(), Form_Progress->CGauge->PercentDone()});
            if (during) during(static_cast<int>(seen.size()));
        });
        probe.start(0);
        QTest::mouseClick(FormMain->Button_Create, Qt::LeftButton);
        return seen;
    }

    pqtest::TempFolder temp_;
    std::string base_;
};

TEST_F(CreateRequestWindowTest, ARunShowsTheProgressWindowAndUsesTheSettings) {
    const std::string folder = MadeBefore("trip");
    Open(folder);
    FormMain->Radio_Layout_Top->setChecked(true);
    FormMain->SpinEdit_Height->SetValue(55);
    FormMain->Edit_Bgcolor->setText("123456");
    pqtest::MessageBoxCatcher boxes;

    const std::vector<Snapshot> seen = PressCreate();

    EXPECT_TRUE(boxes.Seen().empty());
    ASSERT_FALSE(seen.empty()) << "the windows were let to repaint during the request";
    for (const Snapshot& moment : seen) EXPECT_FALSE(moment.createEnabled);
    bool sawProgress = false;
    for (const Snapshot& moment : seen) {
        if (!moment.progressVisible) continue;
        sawProgress = true;
        EXPECT_EQ(moment.progressCaption, QString::fromStdString("Processing " + folder));
    }
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(FormMain->Button_Create->isEnabled());
    EXPECT_FALSE(Form_Progress->isVisible());
    EXPECT_EQ(Form_Progress->CGauge->Progress(), 0);
    EXPECT_EQ(Form_Progress->CGauge->MaxValue(), 1);

    const std::string frames = pqtest::ReadFile(fs::path(folder) / "index.html");
    EXPECT_NE(frames.find("ROWS='75,*'"), std::string::npos) << "height 55 + 20, layout Top";
    const std::string viewer = pqtest::ReadFile(fs::path(folder) / "thumb_info.html");
    EXPECT_NE(viewer.find("BGCOLOR='#123456'"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "thumbs.html"));
}

TEST_F(CreateRequestWindowTest, PhotographsGetThumbnailsWhileTheGaugeMoves) {
    const fs::path folder = NewFolder("four");
    for (const char* name : {"a.jpg", "B.JPG", "c.jpg", "d.Jpg"}) {
        pqtest::WriteFile(folder / name, pqtest::GradientJpeg(64, 48));
    }
    Open(folder.string());
    FormMain->SpinEdit_Width->SetValue(32);
    FormMain->SpinEdit_Height->SetValue(24);
    pqtest::MessageBoxCatcher boxes;

    const std::vector<Snapshot> seen = PressCreate();

    EXPECT_TRUE(boxes.Seen().empty());
    std::set<int> percentages;
    for (const Snapshot& moment : seen) {
        if (moment.progressVisible) percentages.insert(moment.percent);
    }
    for (int percent : {33, 66, 100}) {
        EXPECT_TRUE(percentages.count(percent)) << percent << "% was not shown";
    }
    for (const char* name : {"thumb_a.jpg", "thumb_B.JPG", "thumb_c.jpg", "thumb_d.Jpg"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    EXPECT_EQ(Form_Progress->CGauge->MaxValue(), 3);
    EXPECT_EQ(Form_Progress->CGauge->Progress(), 0);
    EXPECT_FALSE(Form_Progress->isVisible());
}

TEST_F(CreateRequestWindowTest, AFailureEndsTheRequestAndShowsOneBox) {
    const std::string first = MadeBefore("a-first");
    const std::string second = Broken("b-second");
    const std::string third = MadeBefore("c-third");
    OpenRecursive(base_);
    {
        pqtest::MessageBoxCatcher boxes;
        PressCreate();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].title, "Pixelquarry");
        EXPECT_TRUE(boxes.Seen()[0].text.endsWith(".")) << boxes.Seen()[0].text.toStdString();
        // The fixed text says what; the photograph's path says where, in a run of many folders,
        // and libjpeg's message says what the code means.
        EXPECT_EQ(
            boxes.Seen()[0].informativeText,
            QString::fromStdString(second + "/a.jpg\nNot a JPEG file: starts with 0x6e 0x6f."));
    }
    EXPECT_TRUE(FormMain->Button_Create->isEnabled());
    EXPECT_FALSE(Form_Progress->isVisible());
    EXPECT_EQ(Form_Progress->CGauge->Progress(), 0);
    EXPECT_TRUE(fs::exists(fs::path(first) / "thumbs.html")) << "the first gallery is complete";
    EXPECT_TRUE(fs::exists(fs::path(second) / "index.html")) << "the second is partly written";
    EXPECT_FALSE(fs::exists(fs::path(second) / "thumbs.html"));
    EXPECT_FALSE(fs::exists(fs::path(third) / "index.html")) << "the third is untouched";
    EXPECT_EQ(FormMain->DirectoryListBox->Model().CurrentFolder(), base_);

    // With the cause removed, Create can be pressed again at once.
    fs::remove(fs::path(second) / "a.jpg");
    fs::rename(fs::path(second) / "b.jpg", fs::path(second) / "thumb_b.jpg");
    pqtest::WriteFile(fs::path(second) / "pixelquarry.jpg", "x");
    pqtest::MessageBoxCatcher again;
    PressCreate();
    EXPECT_TRUE(again.Seen().empty());
    EXPECT_TRUE(fs::exists(fs::path(second) / "thumbs.html"));
    EXPECT_TRUE(fs::exists(fs::path(third) / "thumbs.html"));
}

TEST_F(CreateRequestWindowTest, RecursiveWithNothingSelectedFailsWithTheListIndexError) {
    OpenRecursive(MadeBefore("trip"));
    FormMain->DirectoryListBox->Model().Select(-1);
    const int count = FormMain->DirectoryListBox->Model().Count();
    pqtest::MessageBoxCatcher boxes;
    PressCreate();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, QString("List index out of bounds (%1)").arg(count));
    EXPECT_TRUE(FormMain->Button_Create->isEnabled());
}

// During a request the windows repaint, but no user input reaches them, and a close asked for
// by the desktop waits until the request has ended.
TEST_F(CreateRequestWindowTest, NoInputDuringARequestAndCloseWaitsForItsEnd) {
    const std::string folder = MadeBefore("trip");
    Open(folder);
    bool closedDuring = false;
    int paintsAsked = 0;
    int paintsDone = 0;
    struct PaintCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &paintsDone;
    FormMain->Edit_Text->installEventFilter(&counter);

    PressCreate([&](int moment) {
        if (moment != 1) return;
        QTest::keyClicks(FormMain->Edit_Text, "zz");
        QTest::mouseClick(FormMain->Checkbox_Recursive, Qt::LeftButton);
        QTest::keyClick(FormMain, Qt::Key_X, Qt::AltModifier);
        pqtest::DesktopClose(FormMain);
        closedDuring = !FormMain->isVisible();
        paintsDone = 0;
        FormMain->Edit_Text->update();
        paintsAsked = 1;
    });

    EXPECT_EQ(paintsAsked, 1);
    EXPECT_GT(paintsDone, 0) << "the main window repainted during the request";
    EXPECT_EQ(FormMain->Edit_Text->text(), "BBBBBB");
    EXPECT_FALSE(FormMain->Checkbox_Recursive->isChecked());
    EXPECT_FALSE(closedDuring);
    EXPECT_FALSE(FormMain->isVisible()) << "the close was carried out after the request";
    EXPECT_TRUE(fs::exists(fs::path(folder) / "thumbs.html")) << "the request ran to its end";
}

// The thumbnails are made on worker threads; while the window's thread waits for a slow one,
// the windows keep repainting, as they do between photographs: many moments at one gauge
// value, not one per step.
TEST_F(CreateRequestWindowTest, TheWindowsRepaintWhileAPhotographIsMade) {
    const fs::path folder = NewFolder("slow");
    pqtest::TestJpegOptions progressive;
    progressive.progressive = true;
    pqtest::WriteFile(
        folder / "a.jpg",
        pqtest::EncodeTestJpeg(pqtest::PhotoLikePixels(2400, 1800, 3), 2400, 1800, 3, progressive));
    pqtest::WriteFile(folder / "b.jpg", pqtest::GradientJpeg(16, 16));
    Open(folder.string());
    pqtest::MessageBoxCatcher boxes;

    const std::vector<Snapshot> seen = PressCreate();

    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_TRUE(fs::exists(folder / "thumb_a.jpg"));
    // The first step shows 100 % at once (maximum 1); a.jpg is made after it. Between steps
    // alone the windows would be seen twice at 100 %, once per step.
    int whileMaking = 0;
    for (const Snapshot& moment : seen) {
        if (moment.progressVisible && moment.percent == 100) ++whileMaking;
    }
    EXPECT_GE(whileMaking, 3) << "the windows were not let to repaint while a.jpg was made";
}

// A folder another run is writing (here the test holds its lock) is waited for, with the
// reason in the progress window's caption, and its gallery is made once the other run is done.
TEST_F(CreateRequestWindowTest, AFolderAnotherRunWritesIsWaitedForInTheCaption) {
    const fs::path folder = NewFolder("busy");
    for (const char* name : {"a.jpg", "b.jpg"}) {
        pqtest::WriteFile(folder / name, pqtest::GradientJpeg(64, 48));
    }
    Open(folder.string());
    int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const QString waiting =
        QString::fromStdString("Waiting for another run writing in " + folder.string());
    pqtest::MessageBoxCatcher boxes;

    const std::vector<Snapshot> seen = PressCreate([&](int moments) {
        // The other run ends once the window has said what it waits for (or, should it never
        // say so, after many moments, so that the test ends).
        if (held >= 0 && ((Form_Progress->isVisible() && Form_Progress->windowTitle() == waiting) ||
                          moments > 5000)) {
            ::close(held);
            held = -1;
        }
    });

    EXPECT_TRUE(boxes.Seen().empty());
    bool sawWaiting = false;
    for (const Snapshot& moment : seen)
        sawWaiting |= moment.progressVisible && moment.progressCaption == waiting;
    EXPECT_TRUE(sawWaiting);
    EXPECT_EQ(held, -1);
    EXPECT_TRUE(fs::exists(folder / "thumb_b.jpg"));
    EXPECT_TRUE(fs::exists(folder / "thumbs.html"));
    EXPECT_FALSE(Form_Progress->isVisible());
}

TEST_F(CreateRequestWindowTest, InputIsTakenAgainAfterTheRequest) {
    Open(MadeBefore("trip"));
    PressCreate();
    FormMain->Edit_Text->setFocus();
    FormMain->Edit_Text->selectAll();
    QTest::keyClicks(FormMain->Edit_Text, "AB12CD");
    EXPECT_EQ(FormMain->Edit_Text->text(), "AB12CD");
    EXPECT_TRUE(FormMain->isVisible());
}

// A recursive Create works from the entry the list highlights: Ctrl+click on the highlighted
// entry leaves it highlighted and selected, Ctrl+click on another one moves both.
TEST_F(CreateRequestWindowTest, RecursiveCreateStartsAtTheHighlightedEntry) {
    const std::string trip = MadeBefore("trip");
    const std::string day1 = MadeBefore("trip/Day1");
    const std::string day2 = MadeBefore("trip/day2");
    OpenRecursive(trip);
    TDirectoryListBox* list = FormMain->DirectoryListBox;
    auto clickWithCtrl = [list](const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(found.front()).center());
    };
    auto highlighted = [list] {
        const QList<QListWidgetItem*> items = list->selectedItems();
        return items.size() == 1 ? items.front()->text()
                                 : QString("(%1 highlighted)").arg(items.size());
    };
    auto written = [&] {
        std::vector<bool> galleries;
        for (const std::string& folder : {base_, trip, day1, day2}) {
            galleries.push_back(fs::exists(fs::path(folder) / "index.html"));
            fs::remove(fs::path(folder) / "index.html");
        }
        return galleries;
    };
    pqtest::MessageBoxCatcher boxes;

    clickWithCtrl("trip");
    EXPECT_EQ(highlighted(), "trip");
    PressCreate();
    EXPECT_EQ(written(), (std::vector<bool>{false, true, true, true}));

    clickWithCtrl("Day1");
    EXPECT_EQ(highlighted(), "Day1");
    clickWithCtrl("Day1");
    EXPECT_EQ(highlighted(), "Day1");
    PressCreate();
    EXPECT_EQ(written(), (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(boxes.Seen().empty());
}

// While a request runs the focus stays off the other controls: disabling the focused Create
// button must not hand the focus to the BGCOLOR box, which would look as if it were being
// edited. Afterwards it is back on Create.
TEST_F(CreateRequestWindowTest, TheFocusStaysOffTheControlsDuringARequest) {
    Open(MadeBefore("trip"));
    FormMain->Button_Create->setFocus();
    ASSERT_TRUE(FormMain->Button_Create->hasFocus());
    std::vector<QWidget*> focused;
    bool colourSelected = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (FormMain->Button_Create->isEnabled()) return;
        // The control the main window shows as focused, whichever window is active.
        focused.push_back(FormMain->focusWidget());
        for (QLineEdit* edit : FormMain->findChildren<QLineEdit*>()) {
            colourSelected |= edit->hasSelectedText();
        }
    });
    probe.start(0);
    QTest::keyClick(FormMain->Button_Create, Qt::Key_Space);
    probe.stop();

    ASSERT_FALSE(focused.empty()) << "the request let the windows repaint";
    for (QWidget* widget : focused) {
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus)
            << widget->objectName().toStdString() << " took the focus";
    }
    EXPECT_FALSE(colourSelected);
    EXPECT_EQ(FormMain->focusWidget(), FormMain->Button_Create);
    EXPECT_TRUE(fs::exists(fs::path(base_) / "trip" / "thumbs.html"));
}

}  // namespace
