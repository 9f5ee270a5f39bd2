// The desktop program's tests run inside a QApplication on the offscreen
// platform, with the program's fonts and a test home for per-user folders.
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Listing the tests at build time runs without CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::setenv("TOVREL_GATEWAY", "none", 1); // no test looks for the home gateway
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovrel"));
    ui::ApplyJapaneseFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
