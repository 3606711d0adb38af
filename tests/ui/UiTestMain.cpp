#include <gtest/gtest.h>

#include <QApplication>

// One application object for the whole run, on the offscreen platform unless the caller chose
// another one (test discovery runs this program without the test environment).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
