#pragma once

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <string>

#include <pixelquarry/GallerySettings.h>

#include "CSpinEdit.h"
#include "DirectoryListBox.h"
#include "DriveComboBox.h"

namespace pq::ui {

// The main window: the five numbered steps (folder, thumbnail size, body colours, frame
// layout, create) and the menu. Its controls hold every setting for the life of the process;
// nothing is read from or written to a file.
class TFormMain : public QMainWindow {
    Q_OBJECT
  public:
    TFormMain();

    QGroupBox* GroupBox1;
    TCSpinEdit* SpinEdit_Height;
    TCSpinEdit* SpinEdit_Width;
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QPushButton* Button_Create;
    TDriveComboBox* DriveComboBox;
    TDirectoryListBox* DirectoryListBox;
    QCheckBox* Checkbox_Recursive;
    QGroupBox* GroupBox4;
    QRadioButton* Radio_Layout_Left;
    QLabel* Image1;
    QRadioButton* Radio_Layout_Top;
    QLabel* Image2;
    QRadioButton* Radio_Layout_Right;
    QLabel* Image3;
    QRadioButton* Radio_Layout_Bottom;
    QLabel* Image4;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Exit1;
    QAction* About1;
    // F5: reads the folder list again. Not in the menu, which has only Exit and About.
    QAction* RefreshFolders;
    QGroupBox* GroupBox5;
    QLineEdit* Edit_Bgcolor;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* Edit_Link;
    QLabel* Label5;
    QLineEdit* Edit_Vlink;
    QLabel* Label6;
    QLineEdit* Edit_Alink;
    QLabel* Label7;
    QLineEdit* Edit_Text;

    // The settings of one folder run as the controls hold them now: height first, then width.
    pq::GallerySettings ReadSettings();

    // The client area's size, without the menu bar.
    static constexpr int kClientWidth = 385;
    static constexpr int kClientHeight = 542;

    // The widget that holds the five groups, always 385 x 542.
    QWidget* ClientArea() const { return client_; }
    // The client area fits in the window unless the screen is too small for it (a small
    // screen at a large scale); the window then takes the screen's free height and the client
    // area scrolls inside it.
    QScrollArea* ClientScroller() const { return clientScroller_; }
    // Sizes the window for a screen whose free area is `available`.
    void FitInto(const QRect& available);

  public slots:
    // The Create request. It blocks user input for its whole length and shows a failure in
    // the error box once the request has ended.
    void Button_CreateClick();
    void About1Click();
    void Exit1Click();

    // The first showing places the window on the screen the mouse is on.
    void setVisible(bool visible) override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildStep1(QWidget* client);
    void BuildStep2(QWidget* client);
    void BuildStep3(QWidget* client);
    void BuildStep4(QWidget* client);
    void BuildStep5(QWidget* client);
    void BuildMenu();
    void SetTabOrder();
    void UpdateLayoutTabStop();

    QWidget* client_ = nullptr;
    QScrollArea* clientScroller_ = nullptr;
    bool placed_ = false;
    bool closeRequestedDuringRequest_ = false;
};

extern TFormMain* FormMain;

}  // namespace pq::ui
