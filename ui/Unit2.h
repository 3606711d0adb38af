#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "BevelPanel.h"

namespace pq::ui {

// The about box: one non-modal box on top of the other windows, created hidden at start-up and
// only ever shown and hidden.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* owner);

    BevelPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* OKButton;

    // Shows the box, or brings it to the front when it is already shown; never a second one.
    void ShowBox();

  public slots:
    // OK hides the box; so does Escape (QDialog's own key handling), as on every dialog of
    // the desktop.
    void OKButtonClick();

  private:
    bool placed_ = false;
};

extern TAboutBox* AboutBox;

// Where updates are found: the address in the box's last line.
inline constexpr char kUpdatesAddress[] = "https://pixelquarry.example.org/";

// The about picture with the colour of its bottom-left pixel left out.
QPixmap TransparentPicture(const QImage& picture);

}  // namespace pq::ui
