#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <limits>
#include <optional>
#include <string>

#include <pixelquarry/FolderSet.h>
#include <pixelquarry/GalleryRun.h>
#include <pixelquarry/Jobs.h>

#include "Application.h"
#include "Fonts.h"
#include "Label.h"
#include "Placement.h"
#include "RequestInputBlock.h"
#include "Unit2.h"
#include "Unit3.h"

namespace pq::ui {

TFormMain* FormMain = nullptr;

namespace {

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* AddPictogram(QWidget* parent, const char* name, const char* picture, int left, int top) {
    auto* image = new QLabel(parent);
    image->setObjectName(name);
    image->setPixmap(QPixmap(picture));
    image->move(left, top);
    image->adjustSize();
    // The pictures take no clicks: only the buttons choose the layout.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    return image;
}

QLineEdit* AddColourBox(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* edit = Place(new QLineEdit(text, parent), name, left, top, 57, 23);
    edit->setFont(ColourBoxFont());
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

}  // namespace

TFormMain::TFormMain() {
    setObjectName("FormMain");
    setWindowTitle("Pixelquarry win32 V1.3b");
    setWindowIcon(QIcon(":/pixelquarry/window-icon.png"));
    setFont(WindowFont());
    // A single-line frame with the system menu and the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    client_ = new QWidget(this);
    client_->setObjectName("ClientArea");
    client_->setFixedSize(kClientWidth, kClientHeight);
    clientScroller_ = new QScrollArea(this);
    clientScroller_->setObjectName("ClientScroller");
    clientScroller_->setFrameShape(QFrame::NoFrame);
    clientScroller_->setFocusPolicy(Qt::NoFocus);
    clientScroller_->setWidget(client_);
    clientScroller_->setFixedSize(client_->size());
    setCentralWidget(clientScroller_);

    BuildStep1(client_);
    BuildStep2(client_);
    BuildStep3(client_);
    BuildStep4(client_);
    BuildStep5(client_);
    BuildMenu();
    SetTabOrder();

    // Not resizable: the window keeps the size of its menu bar and client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    DirectoryListBox->setFocus();
}

void TFormMain::FitInto(const QRect& available) {
    QSize room = available.size().shrunkBy(FrameMargins(this));
    room.rheight() -= MainMenu1->sizeHint().height();
    QSize shown(kClientWidth, kClientHeight);
    const int scrollBar =
        clientScroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, clientScroller_);
    // A scroll bar takes room across the other direction.
    const bool tooTall = shown.height() > room.height();
    const bool tooWide = shown.width() > room.width();
    if (tooTall) shown.rwidth() += scrollBar;
    if (tooWide) shown.rheight() += scrollBar;
    // Never smaller than a few rows of the client area, however small the screen.
    shown = shown.boundedTo(room).expandedTo(QSize(4 * scrollBar, 4 * scrollBar));
    clientScroller_->setFixedSize(shown);
    adjustSize();
}

void TFormMain::setVisible(bool visible) {
    if (visible && !placed_) {
        placed_ = true;
        if (QScreen* screen = ScreenUnderMouse()) {
            setScreen(screen);
            FitInto(screen->availableGeometry());
        }
        CentreOnScreen(this);
    }
    QMainWindow::setVisible(visible);
}

void TFormMain::BuildStep1(QWidget* client) {
    GroupBox2 =
        Place(new QGroupBox("STEP 1: JPEG Image Directory", client), "GroupBox2", 0, 0, 385, 187);
    DirectoryListBox = Place(new TDirectoryListBox(GroupBox2), "DirectoryListBox", 8, 16, 369, 137);
    DriveComboBox = Place(new TDriveComboBox(GroupBox2), "DriveComboBox", 8, 160, 145, 19);
    DriveComboBox->SetDirList(DirectoryListBox);
    Checkbox_Recursive = Place(new QCheckBox("Process Child Folders Recursively", GroupBox2),
                               "Checkbox_Recursive", 176, 161, 201, 17);
}

void TFormMain::BuildStep2(QWidget* client) {
    GroupBox1 =
        Place(new QGroupBox("STEP 2: JPEG Thumbnail Size", client), "GroupBox1", 0, 195, 385, 54);
    Label1 = AddLabel(GroupBox1, "Label1", "Pixel Width", 61, 27);
    SpinEdit_Width = Place(new TCSpinEdit(GroupBox1), "SpinEdit_Width", 120, 22, 41, 22);
    SpinEdit_Width->SetValue(90);
    Label2 = AddLabel(GroupBox1, "Label2", "Pixel Height", 194, 26);
    SpinEdit_Height = Place(new TCSpinEdit(GroupBox1), "SpinEdit_Height", 256, 22, 41, 22);
    SpinEdit_Height->SetValue(90);
    for (TCSpinEdit* edit : {SpinEdit_Width, SpinEdit_Height}) {
        edit->setMaxLength(std::numeric_limits<int>::max());
    }
}

void TFormMain::BuildStep3(QWidget* client) {
    GroupBox5 = Place(new QGroupBox("STEP 3: Choose HTML Body Tag Colors", client), "GroupBox5", 0,
                      256, 385, 89);
    Edit_Bgcolor = AddColourBox(GroupBox5, "Edit_Bgcolor", "000000", 14, 22);
    Label3 = AddLabel(GroupBox5, "Label3", "BGCOLOR", 74, 25);
    Edit_Link = AddColourBox(GroupBox5, "Edit_Link", "BBBBBB", 14, 54);
    Label4 = AddLabel(GroupBox5, "Label4", "LINK", 74, 57);
    Edit_Vlink = AddColourBox(GroupBox5, "Edit_Vlink", "BBBBBB", 134, 22);
    Label5 = AddLabel(GroupBox5, "Label5", "VLINK", 194, 25);
    Edit_Alink = AddColourBox(GroupBox5, "Edit_Alink", "BBBBBB", 134, 54);
    Label6 = AddLabel(GroupBox5, "Label6", "ALINK", 194, 57);
    Edit_Text = AddColourBox(GroupBox5, "Edit_Text", "BBBBBB", 254, 22);
    Label7 = AddLabel(GroupBox5, "Label7", "TEXT", 314, 25);
}

void TFormMain::BuildStep4(QWidget* client) {
    GroupBox4 =
        Place(new QGroupBox("STEP 4: HTML Frame Layout", client), "GroupBox4", 0, 352, 385, 105);
    Radio_Layout_Left =
        Place(new QRadioButton("Left", GroupBox4), "Radio_Layout_Left", 16, 24, 49, 17);
    Image1 = AddPictogram(GroupBox4, "Image1", ":/pixelquarry/layout-left.jpg", 16, 48);
    Radio_Layout_Top =
        Place(new QRadioButton("Top", GroupBox4), "Radio_Layout_Top", 104, 24, 49, 17);
    Image2 = AddPictogram(GroupBox4, "Image2", ":/pixelquarry/layout-top.jpg", 104, 48);
    Radio_Layout_Right =
        Place(new QRadioButton("Right", GroupBox4), "Radio_Layout_Right", 200, 24, 49, 17);
    Image3 = AddPictogram(GroupBox4, "Image3", ":/pixelquarry/layout-right.jpg", 200, 48);
    Radio_Layout_Bottom =
        Place(new QRadioButton("Bottom", GroupBox4), "Radio_Layout_Bottom", 296, 24, 57, 17);
    Image4 = AddPictogram(GroupBox4, "Image4", ":/pixelquarry/layout-bottom.jpg", 296, 48);
    Radio_Layout_Left->setChecked(true);
    for (QRadioButton* radio :
         {Radio_Layout_Left, Radio_Layout_Top, Radio_Layout_Right, Radio_Layout_Bottom}) {
        connect(radio, &QRadioButton::toggled, this, &TFormMain::UpdateLayoutTabStop);
    }
    UpdateLayoutTabStop();
}

void TFormMain::BuildStep5(QWidget* client) {
    GroupBox3 = Place(new QGroupBox("STEP 5: Create Web Page and Thumbnails!", client), "GroupBox3",
                      0, 459, 385, 81);
    Button_Create = Place(new QPushButton("&Create", GroupBox3), "Button_Create", 96, 24, 193, 41);
    Button_Create->setFont(CreateButtonFont());
    // Enter presses the button while it has the focus, as Space does.
    Button_Create->setAutoDefault(true);
    connect(Button_Create, &QPushButton::clicked, this, &TFormMain::Button_CreateClick);
}

void TFormMain::BuildMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    setMenuBar(MainMenu1);
    File1 = MainMenu1->addMenu("&File");
    File1->setObjectName("File1");
    Exit1 = File1->addAction("E&xit");
    Exit1->setObjectName("Exit1");
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(Exit1, &QAction::triggered, this, &TFormMain::Exit1Click);
    About1 = MainMenu1->addAction("&About");
    About1->setObjectName("About1");
    connect(About1, &QAction::triggered, this, &TFormMain::About1Click);

    RefreshFolders = new QAction(this);
    RefreshFolders->setObjectName("RefreshFolders");
    RefreshFolders->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(RefreshFolders);
    connect(RefreshFolders, &QAction::triggered, this, [this] {
        // A folder deleted meanwhile fails with "File not found": the box names it.
        RunHandler([this] { DirectoryListBox->Refresh(); },
                   DirectoryListBox->Model().CurrentFolder());
    });
}

// The order of the window's groups is step 1, 2, 4, 5 and then 3, so the colour boxes come
// after the Create button.
void TFormMain::SetTabOrder() {
    const QList<QWidget*> order = {DirectoryListBox, DriveComboBox,      Checkbox_Recursive,
                                   SpinEdit_Width,   SpinEdit_Height,    Radio_Layout_Left,
                                   Radio_Layout_Top, Radio_Layout_Right, Radio_Layout_Bottom,
                                   Button_Create,    Edit_Bgcolor,       Edit_Link,
                                   Edit_Vlink,       Edit_Alink,         Edit_Text};
    for (int i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

// Of the four layout buttons only the checked one is a tab stop; the arrow keys move between
// them.
void TFormMain::UpdateLayoutTabStop() {
    for (QRadioButton* radio :
         {Radio_Layout_Left, Radio_Layout_Top, Radio_Layout_Right, Radio_Layout_Bottom}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

pq::GallerySettings TFormMain::ReadSettings() {
    pq::GallerySettings settings;
    settings.height = SpinEdit_Height->Value();
    settings.width = SpinEdit_Width->Value();
    settings.text = Edit_Text->text().toStdString();
    settings.bgcolor = Edit_Bgcolor->text().toStdString();
    settings.link = Edit_Link->text().toStdString();
    settings.vlink = Edit_Vlink->text().toStdString();
    settings.alink = Edit_Alink->text().toStdString();
    if (Radio_Layout_Top->isChecked()) {
        settings.layout = pq::FrameLayout::Top;
    } else if (Radio_Layout_Right->isChecked()) {
        settings.layout = pq::FrameLayout::Right;
    } else if (Radio_Layout_Bottom->isChecked()) {
        settings.layout = pq::FrameLayout::Bottom;
    } else {
        settings.layout = pq::FrameLayout::Left;
    }
    return settings;
}

namespace {

// The desktop program makes thumbnails on every core it may use, and while its thread waits
// for the next one it lets the windows repaint (user input stays blocked by the request). The
// first failing photograph ends the request, as having no onPhotoFailure does.
pq::RunOptions DesktopRunOptions() {
    pq::RunOptions options;
    options.jobs = pq::DefaultJobCount();
    options.whileWaiting = [] { RequestInputBlock::LetWindowsRepaint(); };
    // The progress window's caption tells why nothing moves while another run (a second
    // window, a cron job) is writing into the folder.
    options.onFolderBusy = [](const std::string& folderPath, bool waiting) {
        if (waiting) {
            Form_Progress->Show("Waiting for another run writing in " + folderPath);
        } else {
            Form_Progress->Hide();
        }
    };
    return options;
}

// Holds the Create button off for the length of a request: disabled when made, enabled again
// when the request ends, however it ends. Disabling the focused button would push the focus on
// to the next control, the BGCOLOR box, which would then look as if it were being edited: the
// client area, which draws no focus, holds it meanwhile, and it comes back to the button.
class CreateButtonOff {
  public:
    CreateButtonOff(QPushButton* button, QWidget* focusHolder)
        : button_(button), buttonHadFocus_(button->hasFocus()) {
        if (buttonHadFocus_) focusHolder->setFocus(Qt::OtherFocusReason);
        button_->setEnabled(false);
    }
    ~CreateButtonOff() {
        button_->setEnabled(true);
        if (buttonHadFocus_) button_->setFocus();
    }
    CreateButtonOff(const CreateButtonOff&) = delete;
    CreateButtonOff& operator=(const CreateButtonOff&) = delete;

  private:
    QPushButton* button_;
    bool buttonHadFocus_;
};

// Why a request that ended well wrote no gallery at all: a click on Create that seems to do
// nothing would leave the user guessing.
std::string NoGalleryText(bool recursive, std::size_t folders, const std::string& folder) {
    if (!recursive)
        return "No gallery was made: " + folder + " holds fewer than two .jpg or .jpeg files.";
    if (folders == 1) {
        return "No gallery was made: the one folder looked at holds fewer than two .jpg or .jpeg "
               "files.";
    }
    return "No gallery was made: none of the " + std::to_string(folders) +
           " folders looked at holds two or more .jpg or .jpeg files.";
}

void ShowNoGallery(QWidget* owner, const std::string& text) {
    QMessageBox box(QMessageBox::Information, kApplicationTitle, QString::fromStdString(text),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void TFormMain::Button_CreateClick() {
    std::optional<pq::Failure> failure;
    pq::GalleryRun run(DesktopRunOptions());
    {
        const RequestInputBlock block(this, &closeRequestedDuringRequest_);
        failure = FailureOf([&] {
            const CreateButtonOff buttonOff(Button_Create, client_);
            const pq::FolderSet folders = pq::FolderSet::FromFolderList(
                DirectoryListBox->Model(), Checkbox_Recursive->isChecked());
            run.ProcessRequest(folders, ReadSettings(), *Form_Progress);
        });
    }
    // The request has ended, the button is enabled and the progress window hidden: now the
    // failure reaches the error box, named as the run named it (the chosen folder for one
    // before the run), and a close asked for meanwhile is carried out. A request that wrote
    // galleries says nothing.
    const pq::RequestAccount& account = run.Account();
    if (failure) {
        ShowFailure(*failure, failure->Place().empty() ? DirectoryListBox->Model().CurrentFolder()
                                                       : failure->Place());
    } else if (account.galleries == 0) {
        const std::string firstFolder = account.paths.empty() ? "" : account.paths.front();
        ShowNoGallery(this, NoGalleryText(Checkbox_Recursive->isChecked(), account.folders.size(),
                                          firstFolder));
    }
    if (closeRequestedDuringRequest_) {
        closeRequestedDuringRequest_ = false;
        close();
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever other window is open.
    if (event->isAccepted()) QCoreApplication::quit();
}

void TFormMain::About1Click() { AboutBox->ShowBox(); }

void TFormMain::Exit1Click() { close(); }

}  // namespace pq::ui
