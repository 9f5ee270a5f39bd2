// The widget tests run inside a QApplication on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), with a fixed Japanese application font so
// metrics do not depend on the machine.
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::InstallFontSubstitutions();
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK JP"), 9);
    QApplication::setFont(font);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
