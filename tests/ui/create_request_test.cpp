#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/ProgressDisplay.h>

#include "Application.h"
#include "FileSnapshot.h"
#include "HostileCorpus.h"
#include "OrdinaryUser.h"
#include "SmallDisk.h"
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
    EXPECT_FALSE(fs::exists(fs::path(second) / "index.html")) << "nothing of the second";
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

// The window's error box ends a folder's run early: the folder holds exactly what it held
// before (an earlier gallery of another size, or none), and no temporary file.
TEST_F(CreateRequestWindowTest, AnErrorBoxLeavesTheFolderAsItWas) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> breakIt;
        QString text;
    };
    const std::vector<Row> rows = {
        {"bad photo",
         [](const fs::path& f) { pqtest::WriteFile(f / "p5.jpg", "not a photograph"); },
         "JPEG error #52."},
        {"read-only output",
         [](const fs::path& f) {
             pqtest::WriteFile(f / "thumbs.html", "kept");
             ::chmod((f / "thumbs.html").c_str(), 0444);
         },
         "Cannot create file thumbs.html."},
    };
    int round = 0;
    for (const Row& row : rows) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (earlier ? ", earlier gallery" : ", none"));
            const fs::path folder = NewFolder("photos" + std::to_string(round++));
            for (int k = 0; k < 8; ++k) {
                pqtest::WriteFile(folder / ("p" + std::to_string(k) + ".jpg"),
                                  pqtest::GradientJpeg(64, 48));
            }
            if (earlier) {
                pq::GallerySettings small;
                small.width = 40;
                pq::NoProgress progress;
                pq::GalleryRun(pq::RunOptions{})
                    .ProcessRequest(pq::FolderSet::OneFolder(folder.string()), small, progress);
                ASSERT_TRUE(fs::exists(folder / "thumbs.html"));
            }
            row.breakIt(folder);
            const pqtest::TreeContent before = pqtest::ContentOf(folder);
            FormMain->Checkbox_Recursive->setChecked(false);
            Open(folder.string());
            {
                pqtest::MessageBoxCatcher boxes;
                PressCreate();
                ASSERT_EQ(boxes.Seen().size(), 1u);
                EXPECT_EQ(boxes.Seen()[0].text, row.text);
                EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
            }
            EXPECT_TRUE(pqtest::ContentOf(folder) == before) << "the folder changed";
        }
    }
}

// A Create request that wrote no gallery at all says why in a box of its own; one that wrote
// a gallery says nothing.
TEST_F(CreateRequestWindowTest, ARequestThatWroteNoGalleryTellsWhy) {
    const fs::path one = NewFolder("one");
    pqtest::WriteFile(one / "only.jpg", pqtest::GradientJpeg(16, 12));
    // An archive's root whose subfolders hold only year folders.
    const fs::path archive = NewFolder("archive");
    for (const char* year : {"2019/jan", "2020/feb", "2021/mar"}) {
        fs::create_directories(archive / year);
        pqtest::WriteFile(archive / year / "a.jpg", pqtest::GradientJpeg(16, 12));
        pqtest::WriteFile(archive / year / "b.jpg", pqtest::GradientJpeg(16, 12));
    }
    const fs::path lone = NewFolder("lone");
    struct Row {
        const char* what;
        fs::path folder;
        bool recursive;
        QString text;  // empty: no box
    };
    const std::vector<Row> rows = {
        {"one photograph", one, false,
         QString::fromStdString("No gallery was made: " + one.string() +
                                " holds fewer than two .jpg or .jpeg files.")},
        {"year folders below", archive, true,
         "No gallery was made: none of the 4 folders looked at holds two or more .jpg or .jpeg "
         "files."},
        {"no subfolder", lone, true,
         "No gallery was made: the one folder looked at holds fewer than two .jpg or .jpeg files."},
        {"a gallery below", archive / "2019", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Open(row.folder.string());
        FormMain->Checkbox_Recursive->setChecked(row.recursive);
        pqtest::MessageBoxCatcher boxes;
        PressCreate();
        if (row.text.isEmpty()) {
            EXPECT_TRUE(boxes.Seen().empty());
            EXPECT_TRUE(fs::exists(row.folder / "jan" / "index.html"));
            continue;
        }
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].title, "Pixelquarry");
        EXPECT_EQ(boxes.Seen()[0].text, row.text);
        EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Information);
        EXPECT_FALSE(fs::exists(row.folder / "index.html"));
    }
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

// The error box over the kinds of failure a user meets: its text stays the fixed message, and
// its informative text gives the place, the reason in words and, for a folder that takes no
// files, what to do. Each broken photograph is the first of its folder's two.
TEST_F(CreateRequestWindowTest, TheBoxGivesThePlaceAndTheReason) {
    const auto hostile = [](const std::string& file) {
        return pqtest::ReadFile(pqtest::HostileCorpusFolder() / file);
    };
    struct Row {
        const char* kind;
        std::string bytes;
        std::string text;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"not a JPEG", "not a photo\n", "JPEG error #52.",
         "Not a JPEG file: starts with 0x6e 0x6f."},
        {"empty", "", "JPEG error #41.", "Empty input file."},
        {"truncated", hostile("cut-before-scan.jpg"), "JPEG error #59.",
         "Invalid JPEG file structure: missing SOS marker."},
        {"too large", hostile("65535x65535.jpg"), "JPEG error #40.",
         "Maximum supported image dimension is 65500 pixels."},
        {"lossless", hostile("lossless.jpg"), "JPEG error #60.",
         "Lossless JPEG is not supported (SOF type 0xc3)"},
        {"12-bit", hostile("12-bit.jpg"), "JPEG error #15.", "12-bit JPEG is not supported."},
        {"missing quantisation table", hostile("no-quantisation-table.jpg"), "JPEG error #52.",
         "Quantization table 0x00 was not defined."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const fs::path folder = NewFolder(row.kind);
        pqtest::WriteFile(folder / "a.jpg", row.bytes);
        pqtest::WriteFile(folder / "b.jpg", pqtest::GradientJpeg(16, 16));
        Open(folder.string());
        pqtest::MessageBoxCatcher boxes;
        PressCreate();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, QString::fromStdString(row.text));
        EXPECT_EQ(boxes.Seen()[0].informativeText,
                  QString::fromStdString(folder.string() + "/a.jpg\n" + row.reason));
    }

    // A read-only index.html: the same refusal a folder this user may not write to gives.
    const fs::path readOnlyPage = NewFolder("read-only page");
    pqtest::WriteFile(readOnlyPage / "a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(readOnlyPage / "b.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(readOnlyPage / "index.html", "old");
    fs::permissions(readOnlyPage / "index.html", fs::perms::owner_read);
    // A folder that vanished after it was opened in the folder list.
    const fs::path vanished = NewFolder("vanished");
    struct FolderRow {
        const char* kind;
        fs::path folder;
        std::string text;
        std::string informative;
    };
    const std::vector<FolderRow> folderRows = {
        {"read-only index.html", readOnlyPage, "Cannot create file index.html.",
         readOnlyPage.string() + "\nPermission denied.\nChoose a folder you may write to."},
        {"folder vanished", vanished, "File not found.", vanished.string() + "\nNo such folder."},
    };
    for (const FolderRow& row : folderRows) {
        SCOPED_TRACE(row.kind);
        Open(row.folder.string());
        if (row.folder == vanished) fs::remove(vanished);
        pqtest::MessageBoxCatcher boxes;
        PressCreate();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, QString::fromStdString(row.text));
        EXPECT_EQ(boxes.Seen()[0].informativeText, QString::fromStdString(row.informative));
    }
}

// A failure met by a real run in a child process (as an ordinary user, or on a disk of its
// own), shown in the window's box: its message, reason and remedy, one per line.
std::string FailureInChild(const std::function<void()>& run) {
    try {
        run();
    } catch (const pq::Failure& failure) {
        return std::string(failure.what()) + "\n" + failure.Reason() + "\n" +
               std::to_string(static_cast<int>(failure.Remedy()));
    }
    return "no failure";
}

pq::Failure FailureFrom(const std::string& told) {
    const std::size_t first = told.find('\n');
    const std::size_t second = told.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) return pq::Failure(told);
    return pq::Failure(told.substr(0, first), told.substr(first + 1, second - first - 1),
                       static_cast<pq::Remedy>(std::stoi(told.substr(second + 1))));
}

// A folder this user may not write to and a full disk cannot be met by the test process itself
// (it runs as root, with threads that keep it out of a mount namespace of its own): a child
// meets them in a real run, and the window shows what it met.
TEST_F(CreateRequestWindowTest, TheBoxTellsAReadOnlyFolderAndAFullDisk) {
    fs::permissions(base_, fs::perms::all);
    const fs::path readOnly = NewFolder("read-only");
    pqtest::WriteFile(readOnly / "a.jpg", pqtest::GradientJpeg(16, 16));
    pqtest::WriteFile(readOnly / "b.jpg", pqtest::GradientJpeg(16, 16));
    fs::permissions(readOnly, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const std::string readOnlyTold = pqtest::RunAsOrdinaryUser([&] {
        return FailureInChild([&] {
            pq::NoProgress silent;
            pq::GalleryRun(pq::RunOptions{})
                .ProcessRequest(pq::FolderSet::OneFolder(readOnly.string()), {}, silent);
        });
    });

    const fs::path disk = NewFolder("small disk");
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toParent[0]);
        std::string told = "no disk";
        // The child ends with _exit, and its mount namespace with it.
        const pqtest::SmallDisk small(disk, 40 << 10);
        if (small.error.empty()) {
            // Two photographs fill the disk; nothing is left for their gallery.
            told = FailureInChild([&] {
                const std::vector<unsigned char> photo = pqtest::GradientJpeg(400, 300);
                for (int k = 0;; ++k) {
                    const std::string name = disk.string() + "/" + std::to_string(k) + ".jpg";
                    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
                    const bool whole = ::write(fd, photo.data(), photo.size()) ==
                                       static_cast<ssize_t>(photo.size());
                    ::close(fd);
                    if (!whole) break;
                }
                pq::NoProgress silent;
                pq::GalleryRun(pq::RunOptions{})
                    .ProcessRequest(pq::FolderSet::OneFolder(disk.string()), {}, silent);
            });
        }
        (void)!::write(toParent[1], told.data(), told.size());
        ::_exit(0);
    }
    ::close(toParent[1]);
    std::string diskTold;
    char buffer[256];
    for (ssize_t n; (n = ::read(toParent[0], buffer, sizeof buffer)) > 0;)
        diskTold.append(buffer, n);
    ::close(toParent[0]);
    int status = 0;
    ::waitpid(child, &status, 0);

    struct Row {
        const char* kind;
        std::string told;
        std::string where, text, informative;
    };
    std::vector<Row> rows = {
        {"read-only folder", readOnlyTold, readOnly.string(), "Cannot create file index.html.",
         readOnly.string() + "\nPermission denied.\nChoose a folder you may write to."},
    };
    // A root without mount rights (a chroot, a container) has no small disk to fill.
    const bool haveDisk = diskTold != "no disk";
    if (haveDisk) {
        rows.push_back({"full disk", diskTold, disk.string(), "Stream write error.",
                        disk.string() + "\nNo space left on device."});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        pqtest::MessageBoxCatcher boxes;
        ShowFailure(FailureFrom(row.told), row.where);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, QString::fromStdString(row.text)) << row.told;
        EXPECT_EQ(boxes.Seen()[0].informativeText, QString::fromStdString(row.informative));
    }
    if (!haveDisk) GTEST_SKIP() << "cannot mount a small tmpfs here: the full disk was not shown";
}

}  // namespace
