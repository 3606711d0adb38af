#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace pqtest {

// What one error box showed.
struct SeenMessageBox {
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon;
    int buttonCount;
    bool okButton;
};

// Watches for message boxes while it lives, records each and closes it with its OK button, so
// a test can run code that shows the error box without anyone there to close it.
class MessageBoxCatcher {
  public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();

    const std::vector<SeenMessageBox>& Seen() const { return seen_; }

  private:
    void Check();

    QTimer timer_;
    std::vector<SeenMessageBox> seen_;
};

// Asks to close a window the way the desktop does (its close button, Alt+F4): a spontaneous
// close event sent to its native window.
void DesktopClose(QWidget* window);

// The three windows, made by the program's own start-up and destroyed after each test.
class WindowsTest : public ::testing::Test {
  protected:
    WindowsTest();
    ~WindowsTest() override;
};

}  // namespace pqtest
