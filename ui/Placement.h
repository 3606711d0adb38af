#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace pq::ui {

// Where the top-left corner of a window frame of `frame` size goes in a screen's free area:
// in the middle of it, and never outside it. A frame larger than the area keeps its top and
// left edges inside, so the title bar and the menu can always be reached.
QPoint CentredInside(QSize frame, const QRect& available);

// The screen the mouse pointer is on, else the primary screen.
QScreen* ScreenUnderMouse();

// The width of a window's frame on each side. Before its first showing the window manager has
// not told it yet; a title bar and a thin border are assumed then.
QMargins FrameMargins(const QWidget* window);

// Moves a top-level window, before it is shown, to the middle of the free area of the screen
// the mouse is on, its frame inside that area.
void CentreOnScreen(QWidget* window);

}  // namespace pq::ui
