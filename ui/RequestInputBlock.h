#pragma once

#include <QObject>

class QWidget;

namespace pq::ui {

// A Create request runs on the user-interface thread from the first folder to the last. The
// windows must still repaint and answer the desktop between photos (a window that stays silent
// for a few seconds is offered to be killed, which would leave a gallery half written), yet no
// user input may reach any window while the request runs: the settings must not change and no
// second request may start.
//
// While a block exists, every user input event (mouse, keyboard, wheel, touch, drag and drop,
// shortcuts, context menus) sent to any object of the application is dropped, and a close
// request from the desktop is not carried out but remembered when it is meant for the main
// window. LetWindowsRepaint() then lets the pending events through. When the block ends it
// drains what is still pending, so input made during the request is dropped rather than
// delivered once the request is over.
class RequestInputBlock : public QObject {
    Q_OBJECT
  public:
    // `closeRequested` is set when the desktop asked to close `mainWindow` during the block.
    RequestInputBlock(QWidget* mainWindow, bool* closeRequested);
    ~RequestInputBlock() override;
    RequestInputBlock(const RequestInputBlock&) = delete;
    RequestInputBlock& operator=(const RequestInputBlock&) = delete;

    static bool Active();
    // Handles the events that are waiting (repaints, exposes, moves, the desktop's pings).
    // Does nothing outside a block, where no caller could guard against input.
    static void LetWindowsRepaint();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* mainWindow_;
    bool* closeRequested_;
};

}  // namespace pq::ui
