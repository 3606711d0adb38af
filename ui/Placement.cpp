#include "Placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace pq::ui {

namespace {

// One axis: centred, then pushed back inside; a length past the area starts at its start.
int CentredInside(int length, int start, int room) {
    const int centred = start + (room - length) / 2;
    return std::max(start, std::min(centred, start + room - length));
}

}  // namespace

QPoint CentredInside(QSize frame, const QRect& available) {
    return {CentredInside(frame.width(), available.left(), available.width()),
            CentredInside(frame.height(), available.top(), available.height())};
}

QScreen* ScreenUnderMouse() {
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

QMargins FrameMargins(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle()) {
        const QMargins known = handle->frameMargins();
        if (!known.isNull()) return known;
    }
    // Most window managers draw a title bar of about this height and a border of a few pixels.
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const int border = 4;
    return {border, std::max(titleBar, 24) + border, border, border};
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = ScreenUnderMouse();
    if (screen == nullptr) return;
    window->setScreen(screen);
    const QMargins margins = FrameMargins(window);
    const QSize frame = window->size().grownBy(margins);
    // move() of a window that is not shown yet places its frame's top-left corner.
    window->move(CentredInside(frame, screen->availableGeometry()));
}

}  // namespace pq::ui
