/*
 * Checks how the desktop program chooses its volumes and how its folder list and volume selector
 * work together. The DriveSelectorTest tests pass made-up volumes to plain functions; the others
 * send keys and clicks to a shown main window over temporary folders and compare the list with its
 * model. That model keeps the selected entry apart from the open folder: arrows and single clicks
 * move SelectedIndex(), while Enter, a double click or another volume changes CurrentFolder(). A
 * folder that cannot be read must raise a message box and leave the list as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <vector>

#include "DriveComboBox.h"
#include "FolderEntryDelegate.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "Unit1.h"

using namespace pq::ui;
namespace fs = std::filesystem;
using Kind = VolumeEntry::Kind;

namespace {

TEST(DriveSelectorTest, VolumesAreRootHomeAndRemovableMedia) {
    const std::vector<MountedVolume> mounted = {
        {"/", "system", "ext4"},
        {"/boot", "", "ext2"},
        {"/home", "", "ext4"},
        {"/run/media/ann/DISK", "", "exfat"},
        {"/media/ann/CAMERA", "EOS_DIGITAL", "vfat"},
        {"/media/ann/CAMERA", "EOS_DIGITAL", "vfat"},  // mounted twice: listed once
        {"/media/ann/DVD", "HOLIDAY", "iso9660"},
        {"/mnt/backup", "", "ext4"},
        {"/media", "", "tmpfs"},
    };
    // The system mounts /boot, /home and the tmpfs on /media are left out. The root and home come
    // first and the rest follow by path, so DISK moves from fourth in the input to last. A volume
    // without a label takes the last part of its path as its text, as /mnt/backup becomes
    // "backup", and iso9660 makes a volume optical.
    const std::vector<VolumeEntry> expected = {
        {Kind::Root, "/", "/ system"},
        {Kind::Home, "/home/ann", "Home"},
        {Kind::Removable, "/media/ann/CAMERA", "EOS_DIGITAL"},
        {Kind::Optical, "/media/ann/DVD", "HOLIDAY"},
        {Kind::Removable, "/mnt/backup", "backup"},
        {Kind::Removable, "/run/media/ann/DISK", "DISK"},
    };
    EXPECT_EQ(SelectVolumes(mounted, "/home/ann"), expected);

    const std::vector<VolumeEntry> bare = SelectVolumes({}, "/");
    ASSERT_EQ(bare.size(), 1u) << "the root is always there, home only when it is not the root";
    // Without a label the root's text is a bare "/", with no space behind it.
    EXPECT_EQ(bare[0], (VolumeEntry{Kind::Root, "/", "/"}));
}

TEST(DriveSelectorTest, TheVolumeOfAFolderIsTheClosestRoot) {
    const std::vector<VolumeEntry> volumes = {
        {Kind::Root, "/", "/"},
        {Kind::Home, "/home/ann", "Home"},
        {Kind::Removable, "/media/ann/CARD", "CARD"},
    };
    struct Row {
        const char* folder;
        int index;
    };
    // Roots match by whole path parts: /home/anne starts with the text /home/ann but lies beside
    // it, so it belongs to the root, index 0. /media/ann is a parent of the card's root and not
    // inside it, so it gives 0 as well. /home/ann/Pictures/trip lies under both / and /home/ann,
    // and the longer root wins.
    for (const Row& row :
         {Row{"/", 0}, Row{"/usr/share", 0}, Row{"/home/ann", 1}, Row{"/home/ann/Pictures/trip", 1},
          Row{"/home/anne", 0}, Row{"/media/ann/CARD/DCIM", 2}, Row{"/media/ann", 0}}) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(VolumeIndexFor(volumes, row.folder), row.index);
    }
    // With no volumes there is no index to give, not even that of the root.
    EXPECT_EQ(VolumeIndexFor({}, "/x"), -1);
}

// base/trip with subfolders Day1 and day2 and a hidden .cache.
class FolderControlsTest : public pqtest::WindowsTest {
  protected:
    // The path is made canonical because the tests compare it as text with the folder the model
    // reports, and a symbolic link in it would make the two differ. The folders must exist before
    // ChangeDrive reads them.
    FolderControlsTest() : base_(fs::canonical(temp_.path()).string()) {
        fs::create_directories(Trip() + "/day2");
        fs::create_directories(Trip() + "/Day1");
        fs::create_directories(Trip() + "/.cache");
        FormMain->show();
        QApplication::setActiveWindow(FormMain);
        // A constructor cannot use the ASSERT macros, which return from the function, so this is
        // an EXPECT. The window has to be active for the list to take the keyboard focus below.
        EXPECT_TRUE(QTest::qWaitForWindowActive(FormMain));
        list_ = FormMain->DirectoryListBox;
        list_->ChangeDrive(Trip());
        list_->setFocus();
    }

    std::string Trip() const { return base_ + "/trip"; }

    // A copy of the row texts from top to bottom, for comparing the list before and after an
    // action that must not change it.
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (int i = 0; i < list_->count(); ++i) texts.push_back(list_->item(i)->text());
        return texts;
    }

    // Has to stay declared before base_: members are initialised in this order, and base_ reads
    // the path of temp_.
    pqtest::TempFolder temp_;
    std::string base_;
    // Points to the main window's own list; the fixture does not delete it.
    TDirectoryListBox* list_ = nullptr;
};

TEST_F(FolderControlsTest, ListShowsTheModelIndentedDownThePath) {
    const pq::FolderList& model = list_->Model();
    ASSERT_EQ(list_->count(), model.Count());
    const int trip = model.SelectedIndex();
    // Two subfolders follow the open folder, as .cache is not listed. For a base of /tmp/x the
    // rows are /, tmp, x, trip, Day1 and day2: six in all, with trip at 6 - 3 = 3.
    ASSERT_EQ(trip, model.Count() - 3);
    EXPECT_EQ(list_->currentRow(), trip);
    EXPECT_EQ(list_->item(0)->text(), "/");
    EXPECT_EQ(list_->item(trip)->text(), "trip");
    EXPECT_EQ(list_->item(trip + 1)->text(), "Day1");
    EXPECT_EQ(list_->item(trip + 2)->text(), "day2");
    for (int i = 0; i < list_->count(); ++i) {
        SCOPED_TRACE(i);
        // Each folder on the path is one level deeper than the row above it, while the subfolders
        // share one level. With trip at row 3, Day1 and day2 are both at level 4.
        const int expectedLevel = i <= trip ? i : trip + 1;
        EXPECT_EQ(list_->item(i)->data(FolderEntryDelegate::kLevelRole).toInt(), expectedLevel);
        EXPECT_FALSE(list_->item(i)->icon().isNull());
        EXPECT_EQ(list_->visualItemRect(list_->item(i)).height(), 16);
    }
    // Three different pictures: open on the path, marked for the current folder, closed below.
    EXPECT_NE(list_->item(0)->icon().cacheKey(), list_->item(trip)->icon().cacheKey());
    EXPECT_NE(list_->item(trip)->icon().cacheKey(), list_->item(trip + 1)->icon().cacheKey());
    EXPECT_NE(list_->item(0)->icon().cacheKey(), list_->item(trip + 1)->icon().cacheKey());
}

TEST_F(FolderControlsTest, ArrowsMoveTheSelectionAndEnterOpensIt) {
    const int trip = list_->Model().SelectedIndex();
    QTest::keyClick(list_, Qt::Key_Down);
    EXPECT_EQ(list_->Model().SelectedIndex(), trip + 1);
    EXPECT_EQ(list_->Model().CurrentFolder(), Trip()) << "moving the selection opens nothing";
    QTest::keyClick(list_, Qt::Key_Return);
    EXPECT_EQ(list_->Model().CurrentFolder(), Trip() + "/Day1");
    EXPECT_EQ(list_->currentItem()->text(), "Day1");
    EXPECT_EQ(list_->count(), list_->Model().Count());

    // A double click on the parent's entry opens it.
    const int parent = list_->Model().SelectedIndex() - 1;
    // Day1 is now open and selected, and the path runs downwards row by row, so the row just above
    // it is its parent, trip.
    QListWidgetItem* item = list_->item(parent);
    const QPoint centre = list_->visualItemRect(item).center();
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself. This first click may only select.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(list_->Model().SelectedIndex(), parent);
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(list_->Model().CurrentFolder(), Trip());
}

TEST_F(FolderControlsTest, AFolderThatCannotBeEnteredShowsTheBoxAndChangesNothing) {
    const int trip = list_->Model().SelectedIndex();
    QTest::keyClick(list_, Qt::Key_Down);
    // The list was read earlier, so Day1 still has its row and stays selected although the folder
    // is gone.
    fs::remove(Trip() + "/Day1");
    const std::vector<QString> before = Texts();
    pqtest::MessageBoxCatcher boxes;
    QTest::keyClick(list_, Qt::Key_Return);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, "File not found.");
    EXPECT_EQ(list_->Model().CurrentFolder(), Trip());
    // The selection stays on the entry that failed and does not jump back to the open folder.
    EXPECT_EQ(list_->Model().SelectedIndex(), trip + 1);
    EXPECT_EQ(Texts(), before);
}

TEST_F(FolderControlsTest, DriveSelectorChangesToTheVolumeRoot) {
    TDriveComboBox* drives = FormMain->DriveComboBox;
    EXPECT_FALSE(drives->isEditable());
    EXPECT_EQ(drives->DirList(), list_);
    const std::string card = base_ + "/card";
    fs::create_directories(card + "/DCIM");
    // Replaces the volumes of the machine with three known ones. The folder for GONE is never
    // created, so entering it must fail.
    drives->SetVolumes({{Kind::Root, "/", "/"},
                        {Kind::Removable, card, "CARD"},
                        {Kind::Removable, base_ + "/gone", "GONE"}});
    // The open folder, trip, lies under neither card nor gone, which leaves the root as its
    // volume.
    EXPECT_EQ(drives->currentIndex(), 0);

    drives->ChooseVolume(1);
    EXPECT_EQ(list_->Model().CurrentFolder(), card);
    EXPECT_EQ(drives->currentIndex(), 1);
    EXPECT_EQ(list_->currentItem()->text(), "card");

    // Choosing the volume the list is on changes nothing.
    list_->ChangeDrive(card + "/DCIM");
    drives->ChooseVolume(1);
    EXPECT_EQ(list_->Model().CurrentFolder(), card + "/DCIM");

    // A volume that cannot be entered: the box, and the selector shows the current one again.
    pqtest::MessageBoxCatcher boxes;
    // Makes the selector show the failing volume first, as a user's choice would. Without this it
    // would still show 1, and the last check would pass with nothing restored.
    drives->setCurrentIndex(2);
    drives->ChooseVolume(2);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, "File not found.");
    EXPECT_EQ(list_->Model().CurrentFolder(), card + "/DCIM");
    EXPECT_EQ(drives->currentIndex(), 1);

    // The arrow keys choose at once.
    drives->setFocus();
    // Up goes from index 1 to 0 and opens the root's folder without Enter.
    QTest::keyClick(drives, Qt::Key_Up);
    EXPECT_EQ(list_->Model().CurrentFolder(), "/");
    EXPECT_EQ(drives->currentIndex(), 0);
}

// Whole rows only, and the open folder in view with as many of its parents as fit above it.
void ExpectCurrentFolderWithItsParents(TDirectoryListBox* list) {
    const int rows = list->VisibleRows();
    ASSERT_GE(rows, 4);
    EXPECT_EQ(list->viewport()->height(), rows * TDirectoryListBox::kItemHeight)
        << "no row is cut at the bottom";
    // The open folder is found by its kind, since the selection can be on another row. The -1
    // remains if no entry has that kind, and the check below stops there.
    int current = -1;
    for (int i = 0; i < list->Model().Count(); ++i) {
        if (list->Model().Entries()[i].kind == pq::FolderEntryKind::CurrentFolder) current = i;
    }
    ASSERT_GE(current, 0);
    // The open folder is expected on the last row in view when its parents do not all fit above
    // it. With 8 rows and the folder at 12, top is 5 and rows 5 to 12 show; with the folder at 0
    // the result of -7 is raised to 0.
    const int top = std::max(0, current - rows + 1);
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(i);
        const QRect row = list->visualItemRect(list->item(i));
        if (i >= top && i < top + rows) {
            EXPECT_TRUE(list->viewport()->rect().contains(row)) << "a whole row in view";
        } else {
            EXPECT_FALSE(list->viewport()->rect().intersects(row)) << "out of view";
        }
    }
}

// A folder nine levels below a temporary folder, with five subfolders.
class DeepFolderListTest : public pqtest::WindowsTest {
  protected:
    DeepFolderListTest() : deep_(fs::canonical(temp_.path()).string() + "/a/b/c/d/e/f/g/h/trip") {
        // The first call also creates the whole chain from a to trip; the later ones only add a
        // subfolder.
        for (const char* name : {"1", "2", "3", "4", "5"})
            fs::create_directories(deep_ + "/" + name);
    }
    pqtest::TempFolder temp_;
    std::string deep_;
};

TEST_F(DeepFolderListTest, TheOpenFolderShowsWithItsParentsAtStartAndAfterOpening) {
    // At start-up: the window starts in the working folder.
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is changed just for the construction
    // of the window and put back at once. A window of its own is needed because FormMain was built
    // before this change.
    fs::current_path(deep_);
    {
        TFormMain window;
        fs::current_path(before);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.DirectoryListBox->Model().CurrentFolder(), deep_);
        // Makes sure the path is longer than the view. In a shorter list everything would fit and
        // the check below would prove nothing about scrolling.
        ASSERT_GT(window.DirectoryListBox->Model().SelectedIndex(),
                  window.DirectoryListBox->VisibleRows());
        SCOPED_TRACE("at start-up");
        ExpectCurrentFolderWithItsParents(window.DirectoryListBox);
    }

    // Opening by the keyboard, down into a subfolder and back up to the root.
    FormMain->show();
    QApplication::setActiveWindow(FormMain);
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain));
    TDirectoryListBox* list = FormMain->DirectoryListBox;
    // Starts one level up, in h, whose only subfolder is trip: Down selects it and Enter opens it.
    list->ChangeDrive(fs::path(deep_).parent_path().string());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(list->Model().CurrentFolder(), deep_);
    {
        SCOPED_TRACE("after Enter");
        ExpectCurrentFolderWithItsParents(list);
    }
    // Home goes to row 0, the root. With the root open nothing stands above it, so the rows in
    // view must start at 0.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(list->Model().CurrentFolder(), "/");
    {
        SCOPED_TRACE("at the root");
        ExpectCurrentFolderWithItsParents(list);
    }
}

// What the list highlights is what the model has selected, whatever the keys held: Ctrl with a
// click or the space bar does not take the highlight off the selected entry.
TEST_F(FolderControlsTest, TheHighlightIsTheSelection) {
    const int trip = list_->Model().SelectedIndex();
    // Three things have to agree: the model's selection, a single highlighted row, and the number
    // of that row. The ASSERT keeps front() from being called on an empty list, and when it fails
    // it leaves only this lambda.
    auto expectSame = [this](int row) {
        EXPECT_EQ(list_->Model().SelectedIndex(), row);
        ASSERT_EQ(list_->selectedItems().size(), 1);
        EXPECT_EQ(list_->row(list_->selectedItems().front()), row);
    };
    const QPoint tripCentre = list_->visualItemRect(list_->item(trip)).center();
    // In a list where Ctrl toggles rows, this click on the selected row would take its highlight
    // away.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::ControlModifier, tripCentre);
    expectSame(trip);
    QTest::keyClick(list_, Qt::Key_Space, Qt::ControlModifier);
    expectSame(trip);

    const QPoint dayCentre = list_->visualItemRect(list_->item(trip + 1)).center();
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::ControlModifier, dayCentre);
    expectSame(trip + 1);
    QTest::keyClick(list_, Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+Down may move the selection or leave it, and both are accepted. If it moved, the
    // highlight must have gone along to day2. In either case Up must then end on Day1.
    if (list_->Model().SelectedIndex() != trip + 1) expectSame(trip + 2);
    QTest::keyClick(list_, Qt::Key_Up);
    expectSame(trip + 1);
}

// F5 reads the folder list again; Ctrl+Q ends the program like File > Exit.
TEST_F(FolderControlsTest, F5ReadsTheListAgainAndCtrlQQuits) {
    fs::create_directory(Trip() + "/Day3");
    QTest::keyClick(list_, Qt::Key_F5);
    // Day3 comes last only because names are ordered without regard to case: by byte values the
    // capital D would put it before day2.
    EXPECT_EQ(Texts().back(), "Day3");
    EXPECT_EQ(list_->count(), list_->Model().Count());

    fs::remove(Trip() + "/Day3");
    FormMain->SpinEdit_Width->setFocus();
    QTest::keyClick(FormMain->SpinEdit_Width, Qt::Key_F5);
    EXPECT_EQ(Texts().back(), "day2") << "F5 works wherever the focus is in the window";

    // The open folder itself is gone: the error box, and the list stays.
    const std::vector<QString> before = Texts();
    fs::remove_all(Trip());
    {
        pqtest::MessageBoxCatcher boxes;
        QTest::keyClick(list_, Qt::Key_F5);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, "File not found.");
        EXPECT_EQ(boxes.Seen()[0].informativeText,
                  QString::fromStdString(Trip() + "\nNo such folder."));
    }
    EXPECT_EQ(Texts(), before);

    // The message box may have taken the activation away, and the Ctrl+Q shortcut needs its window
    // active.
    QApplication::setActiveWindow(FormMain);
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormMain));
    EXPECT_EQ(FormMain->Exit1->shortcut(), QKeySequence("Ctrl+Q"));
    QTest::keyClick(list_, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(FormMain->isVisible());
}

// An entry shortened for lack of room shows its whole name as a tooltip; one that fits has none.
TEST_F(FolderControlsTest, AShortenedEntryShowsItsWholeNameAsATooltip) {
    const std::string longName =
        "Summer holiday on the coast in August, with the whole family and friends";
    fs::create_directory(Trip() + "/" + longName);
    // The folder was created after the list had been read, so it has no row until this call.
    list_->Refresh();
    auto tooltipAt = [this](int row) {
        // A tooltip left from an earlier row would be taken for the answer of this one, so the old
        // one must be gone before the event is sent.
        QToolTip::hideText();  // it goes after a short delay
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        const QRect rect = list_->visualItemRect(list_->item(row));
        // Sending the help event directly avoids waiting for the mouse to rest. It carries the
        // point twice, in viewport and in screen coordinates, because the tooltip is placed on the
        // screen.
        QHelpEvent help(QEvent::ToolTip, rect.center(),
                        list_->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list_->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    int longRow = -1;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->text() == QString::fromStdString(longName)) longRow = i;
    }
    ASSERT_GE(longRow, 0);
    // A row outside the view would give the event a point outside the viewport.
    list_->scrollToItem(list_->item(longRow));
    EXPECT_EQ(tooltipAt(longRow), QString::fromStdString(longName));
    // Ignoring case, "Summer" sorts right after "day2", which puts the short name one row above.
    const int day2 = longRow - 1;
    ASSERT_EQ(list_->item(day2)->text(), "day2");
    EXPECT_EQ(tooltipAt(day2), QString());
    QToolTip::hideText();
}

}  // namespace
