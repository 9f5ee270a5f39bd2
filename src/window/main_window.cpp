// tovrel: the desktop program.
//
//   tovrel [--data-dir DIR] [--lang ja|en] [LINK]
//
// One program per data folder: a second start on the same folder brings the
// running window to the front and ends with exit code 0. LINK, a tovrel://
// invitation link (the desktop hands it over), is opened in the window that
// holds the folder, this one or the running one; it is checked there and acts
// only once the user agreed.
#include "platform/ProcessLimits.h"
#include "platform/SignalWatcher.h"
#include "ui/Language.h"
#include "ui/MessageSeam.h"
#include "window/CTovrelWindowApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    platform::BlockStopSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    platform::RaiseDescriptorLimit(); // every connection and open file takes one
    QApplication app(argc, argv);
    CTovrelWindowApp::ConfigureApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tovrel: share folders and transfer files between computers."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dataDir(QStringLiteral("data-dir"),
                               QStringLiteral("Keep settings, lists and downloads in DIR."),
                               QStringLiteral("DIR"));
    QCommandLineOption lang(QStringLiteral("lang"),
                            QStringLiteral("Show the window in LANG (ja or en) whatever the "
                                           "settings and the desktop session say."),
                            QStringLiteral("LANG"));
    parser.addOption(dataDir);
    parser.addOption(lang);
    parser.addPositionalArgument(QStringLiteral("LINK"),
                                 QStringLiteral("A tovrel:// link to open (shown first, acted on "
                                                "only once you agree)."),
                                 QStringLiteral("[LINK]"));
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "tovrel: unknown argument: %s\n",
                     qPrintable(parser.positionalArguments().at(1)));
        return 2;
    }

    CTovrelWindowApp tovrel;
    if (!parser.positionalArguments().isEmpty())
        tovrel.SetLinkToOpen(parser.positionalArguments().first());
    if (parser.isSet(lang)) {
        const auto language = ui::ParseLanguage(parser.value(lang).toStdString());
        if (!language) {
            std::fprintf(stderr, "tovrel: --lang takes ja or en, not %s\n",
                         qPrintable(parser.value(lang)));
            return 2;
        }
        tovrel.SetCommandLineLanguage(language);
    }
    std::string message;
    switch (tovrel.InitInstance(parser.value(dataDir).toStdString(), message)) {
    case CTovrelWindowApp::Outcome::HandedOver:
        std::printf("tovrel: %s; its window has been brought to the front\n", message.c_str());
        return 0;
    case CTovrelWindowApp::Outcome::HeldByNode:
        // Started from a desktop menu, nobody reads standard error: the
        // reason is shown in a box as well.
        std::fprintf(stderr, "tovrel: %s\n", message.c_str());
        ui::ShowMessage(nullptr, QString::fromStdString(message), QMessageBox::Warning);
        return 3;
    case CTovrelWindowApp::Outcome::Failed:
        std::fprintf(stderr, "tovrel: %s\n", message.c_str());
        return 1;
    case CTovrelWindowApp::Outcome::Run:
        break;
    }
    if (!message.empty())
        std::fprintf(stderr, "tovrel: %s\n", message.c_str());
    int code = QApplication::exec();
    tovrel.ExitInstance();
    return code;
}
