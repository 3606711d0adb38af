// Drives the real windows through a short tour and saves pictures of the screen for the
// documentation: the main window, the progress window during a Create request, the about box.
// Usage: pixelquarry-tour FOLDER OUTPUT_DIR [SUFFIX]
//        pixelquarry-tour --error-box FOLDER PICTURE
// The second form presses Create on FOLDER, which should fail, and saves the error box over
// the main window as PICTURE.
// FOLDER should hold a few large photographs and a subfolder or two, so that a request lasts
// long enough to be seen. SUFFIX goes before ".png" in every name (e.g. "@2x" for the pictures
// taken at twice the size).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

using namespace pq::ui;

// Lets the windows (and the window manager, if any) settle.
void Settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Saves the part of the screen that the given windows cover, their frames included.
bool SaveScreen(const QString& file, std::initializer_list<QWidget*> windows) {
    QRect area;
    for (QWidget* window : windows) area |= window->frameGeometry();
    area.adjust(-6, -6, 6, 6);
    QScreen* screen = FormMain->screen();
    area &= screen->geometry();
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool saved = picture.save(file);
    std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", qPrintable(file), picture.width(),
                picture.height());
    return saved;
}

// Where the pictures go: OUTPUT_DIR/NAME SUFFIX.png.
struct PictureFolder {
    QDir dir;
    QString suffix;

    QString Path(const char* name) const { return dir.filePath(name + suffix + ".png"); }
};

// The main window with the folder chosen and a few settings away from their defaults.
bool TakeMainWindow(const QString& folder, const PictureFolder& pictures) {
    RunHandler([&] { FormMain->DirectoryListBox->ChangeDrive(folder.toStdString()); });
    FormMain->Checkbox_Recursive->setChecked(true);
    FormMain->SpinEdit_Width->SetValue(1024);
    FormMain->SpinEdit_Height->setText("+090");
    FormMain->Edit_Bgcolor->setText("1D2B3A");
    Settle(300);
    return SaveScreen(pictures.Path("main-window"), {FormMain});
}

// The progress window over the main window during a Create request. The progress window's own
// steps let the timer run: once the gauge is past half-way, the screen is taken while the
// request still holds the folder.
bool TakeProgressWindow(const PictureFolder& pictures) {
    bool taken = false;
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (taken || !Form_Progress->isVisible() || Form_Progress->CGauge->PercentDone() < 50) {
            return;
        }
        taken = true;
        Settle(700);
        saved = SaveScreen(pictures.Path("progress-window"), {FormMain, Form_Progress});
    });
    watch.start(10);
    FormMain->Button_Create->click();
    watch.stop();
    if (!taken) {
        std::fprintf(stderr, "the request ended before the progress window could be taken\n");
    }
    return saved;
}

bool TakeAboutBox(const PictureFolder& pictures) {
    FormMain->About1->trigger();
    Settle(800);
    return SaveScreen(pictures.Path("about-box"), {FormMain, AboutBox});
}

// Create pressed on a folder that fails: the error box, taken once it is up, then closed.
bool TakeErrorBox(const QString& folder, const QString& picture) {
    RunHandler([&] { FormMain->DirectoryListBox->ChangeDrive(folder.toStdString()); });
    Settle(300);
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        watch.stop();
        Settle(700);
        saved = SaveScreen(picture, {FormMain, box});
        box->button(QMessageBox::Ok)->click();
    });
    watch.start(20);
    FormMain->Button_Create->click();
    if (!saved) std::fprintf(stderr, "no error box was taken\n");
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == "--error-box") {
        InitialiseApplication();
        CreateApplicationWindows();
        FormMain->show();
        Settle(800);
        const bool ok = TakeErrorBox(QDir(QString::fromLocal8Bit(argv[2])).absolutePath(),
                                     QString::fromLocal8Bit(argv[3]));
        DestroyApplicationWindows();
        return ok ? 0 : 1;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pixelquarry-tour FOLDER OUTPUT_DIR [SUFFIX]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const PictureFolder pictures{QDir(QString::fromLocal8Bit(argv[2])),
                                 argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString()};
    InitialiseApplication();
    CreateApplicationWindows();
    FormMain->show();
    Settle(800);

    bool ok = TakeMainWindow(folder, pictures);
    ok &= TakeProgressWindow(pictures);
    ok &= TakeAboutBox(pictures);

    DestroyApplicationWindows();
    return ok ? 0 : 1;
}
