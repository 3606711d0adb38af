/*
 * Lets window tests run unattended: a timer answers message boxes, a close event imitates the
 * desktop, and a fixture makes and destroys the windows.
 */
#include "UiTestSupport.h"

#include <QtTest/qtestspontaneevent.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

#include "Application.h"

namespace pqtest {

MessageBoxCatcher::MessageBoxCatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    // A modal box runs its own event loop, so the timer still fires while the code that showed it
    // is blocked.
    timer_.start(5);
}

MessageBoxCatcher::~MessageBoxCatcher() { timer_.stop(); }

void MessageBoxCatcher::Check() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    // Recorded before the click, since closing may end the box's life.
    seen_.push_back({box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                     static_cast<int>(box->buttons().size()), ok != nullptr});
    if (ok != nullptr) {
        ok->click();
    } else {
        // A box without OK is dismissed too, so the test doesn't hang.
        box->done(0);
    }
}

void DesktopClose(QWidget* window) {
    window->winId();  // makes sure the native window exists
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(window->windowHandle(), &close);
}

WindowsTest::WindowsTest() {
    pq::ui::InitialiseApplication();
    pq::ui::CreateApplicationWindows();
}

WindowsTest::~WindowsTest() { pq::ui::DestroyApplicationWindows(); }

}  // namespace pqtest
