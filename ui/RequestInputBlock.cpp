#include "RequestInputBlock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace pq::ui {

namespace {

RequestInputBlock* activeBlock = nullptr;

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

RequestInputBlock::RequestInputBlock(QWidget* mainWindow, bool* closeRequested)
    : mainWindow_(mainWindow), closeRequested_(closeRequested) {
    // Requests do not nest: the first block's filter already stops every second press.
    if (activeBlock == nullptr) {
        activeBlock = this;
        QCoreApplication::instance()->installEventFilter(this);
    }
}

RequestInputBlock::~RequestInputBlock() {
    if (activeBlock != this) return;
    // Input that arrived during the request but is still queued is dropped here too.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
    activeBlock = nullptr;
}

bool RequestInputBlock::Active() { return activeBlock != nullptr; }

void RequestInputBlock::LetWindowsRepaint() {
    if (!Active()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool RequestInputBlock::eventFilter(QObject* watched, QEvent* event) {
    if (IsUserInput(event->type())) {
        if (event->type() == QEvent::ShortcutOverride) event->accept();  // no shortcut search
        return true;
    }
    // Only a close the desktop asks for is held back; the program's own closes and hides
    // (the progress window at the end of a folder) go ahead.
    if (event->type() == QEvent::Close && event->spontaneous()) {
        const bool mainWindowAsked =
            watched == mainWindow_ ||
            (mainWindow_ != nullptr && watched == mainWindow_->windowHandle());
        if (mainWindowAsked && closeRequested_ != nullptr) *closeRequested_ = true;
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace pq::ui
