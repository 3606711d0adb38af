#include "Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pq::ui {

void CentreOnScreen(QWidget* window) {
    QWidget* owner = window->parentWidget();
    QScreen* screen = owner != nullptr ? owner->screen() : window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Before the first showing the frame is not known yet; the client area stands in for it.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace pq::ui
