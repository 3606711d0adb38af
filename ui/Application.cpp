#include "Application.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <pixelquarry/ClosingPeriod.h>
#include <pixelquarry/Failure.h>
#include <pixelquarry/SignalCleanup.h>
#include <pixelquarry/Version.h>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace pq::ui {

std::string InformativeText(const pq::Failure& failure, const std::string& where) {
    std::string text = where;
    const auto addLine = [&text](const std::string& line) {
        if (line.empty()) return;
        if (!text.empty()) text += '\n';
        text += pq::WithClosingPeriod(line);
    };
    addLine(failure.Reason());
    if (failure.Remedy() == pq::Remedy::ChooseAWritableFolder) {
        addLine("Choose a folder you may write to");
    }
    return text;
}

void ShowFailure(const pq::Failure& failure, const std::string& where) {
    // Whatever holds the mouse lets go first, so a pressed button or an open list ends.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();

    // The box sits on the active window, so it opens on that window's screen and above an
    // about box that stays on top.
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr) owner = FormMain;
    QMessageBox box(QMessageBox::Critical, kApplicationTitle,
                    QString::fromStdString(pq::WithClosingPeriod(failure.what())), QMessageBox::Ok,
                    owner);
    box.setTextFormat(Qt::PlainText);
    // In a run over many folders the fixed text alone does not tell which photograph failed,
    // nor, for a code, what it means.
    const std::string informative = InformativeText(failure, where);
    if (!informative.empty()) box.setInformativeText(QString::fromStdString(informative));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<pq::Failure> FailureOf(const std::function<void()>& action) {
    std::optional<pq::Failure> caught;
    pq::Catching(action, [&caught](const pq::Failure& failure) { caught = failure; });
    return caught;
}

void RunHandler(const std::function<void()>& handler, const std::string& where) {
    if (const std::optional<pq::Failure> failure = FailureOf(handler)) {
        ShowFailure(*failure, where);
    }
}

void InitialiseApplication() {
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setApplicationVersion(pq::kFileVersion);
    QGuiApplication::setDesktopFileName("pixelquarry");
    QApplication::setWindowIcon(QIcon(":/pixelquarry/pixelquarry-32.png"));
}

void CreateApplicationWindows() {
    FormMain = new TFormMain();
    // The other two belong to the main window: they stay above it, take no task bar entry of
    // their own and go when it goes.
    AboutBox = new TAboutBox(FormMain);
    Form_Progress = new TForm_Progress(FormMain);
}

void DestroyApplicationWindows() {
    delete FormMain;  // its own windows with it
    FormMain = nullptr;
    AboutBox = nullptr;
    Form_Progress = nullptr;
}

int RunApplication(int argc, char** argv) {
    // Logging out during a run (SIGHUP), a SIGTERM or Ctrl-C in the terminal that started the
    // program leave no temporary file behind, as with the command line.
    InstallSignalCleanup();
    QApplication application(argc, argv);
    const std::optional<pq::Failure> failure = FailureOf([] {
        InitialiseApplication();
        CreateApplicationWindows();
        FormMain->show();
        QApplication::exec();
    });
    // A failure while the windows are made ends the program after its box.
    if (failure) ShowFailure(*failure);
    DestroyApplicationWindows();
    return 0;
}

}  // namespace pq::ui
