// tovrel-screenshot: the desktop program as it shows itself for the README
// and for review. It starts as tovrel does, then saves pictures of the
// window in DIR and ends (scripts/screenshot runs it on a virtual display).
// It is built beside tovrel and never installed.
//
//   tovrel-screenshot --data-dir DIR [--lang ja|en] OUTDIR
#include "nearby/Responder.h"
#include "pages/CTabDlgCtrlDown.h"
#include "pages/CTabDlgSearch.h"
#include "pages/CTabDlgSearchChild.h"
#include "platform/ProcessLimits.h"
#include "platform/SignalWatcher.h"
#include "ui/CBaseFormView.h"
#include "ui/CGetHost.h"
#include "ui/CListCtrlBase.h"
#include "ui/CListFilterEdit.h"
#include "ui/CSettingDlg.h"
#include "ui/CSpeedGraph.h"
#include "ui/FirstStartWizard.h"
#include "ui/Language.h"
#include "ui/LinkOpener.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"
#include "window/CTovrelViewServer.h"
#include "window/CTovrelWindowApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

// The nodes nearby the pictures show. The virtual display's machine has no
// DNS-SD responder, so the node gets this one: it reports bee (the second
// node, on this machine and registered) and two nodes of a home network,
// and it can go away for the picture of the quiet line.
class ShownResponder : public nearby::Responder {
public:
    void Start(Events events) override {
        m_events = std::move(events);
        m_events.state(State::Running, "");
        Report("bee", "127.0.0.1", 16031, "bee", "lo");
        Report("Carol's PC", "192.168.1.23", 16040, "キャロルのPC", "eth0");
        Report("dave-laptop", "192.168.1.31", 16030, "dave-laptop", "eth0");
    }
    void Announce(const nearby::Announcement& a) override { m_name = a.port ? a.name : ""; }
    std::string AnnouncedName() const override { return m_name; }
    // The responder goes, as avahi-daemon does when it stops.
    void GoAway() {
        if (m_events.state)
            m_events.state(State::Unavailable, "avahi-daemon is not running");
    }

private:
    void Report(const std::string& name, const std::string& address, int port,
                const std::string& nickname, const std::string& interfaceName) {
        nearby::Resolved r;
        r.name = name;
        r.address = {address, false, interfaceName};
        r.port = port;
        r.txt = {"nick=" + nickname, "version=1.02"};
        for (const std::string& t : r.txt) {
            r.txtBytes += t.size() + 1;
            ++r.txtStrings;
        }
        m_events.resolved({1, 0, name}, r);
    }

    Events m_events;
    std::string m_name;
};

ShownResponder* g_responder = nullptr;

// A dark desktop theme as many desktops give one.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53);
    const QColor base(42, 42, 42);
    const QColor text(235, 235, 235);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(66, 66, 66));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(160, 160, 160));
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::Light, QColor(80, 80, 80));
        p.setColor(group, QPalette::Midlight, QColor(66, 66, 66));
        p.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        p.setColor(group, QPalette::Dark, QColor(30, 30, 30));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return p;
}

// Saves a picture of the window with each tab of both halves selected, of
// the settings dialog (its port and desktop pages), the speed graph, the
// quick filter in use, the desktop's colours (light and dark) and the
// registered nodes page once the responder has gone, then ends the program
// (for the README and for review).
void TakeScreenshots(CMainFrame& frame, const QString& folder) {
    QDir().mkpath(folder);
    // Japanese pictures are tovrel-*.png, English ones tovrel-en-*.png.
    const QString prefix = ui::CurrentLanguage() == ui::Language::Japanese
                               ? QStringLiteral("tovrel-")
                               : QStringLiteral("tovrel-en-");
    frame.resize(960, 680);
    // A node nearby chosen, ready to register.
    if (CTabDlgCtrlDown* nodes = frame.ClientView().NodesPage()) {
        nodes->ShowNearby();
        for (int row = 0; row < nodes->NearbyList().GetItemCount(); ++row) {
            if (nodes->NearbyList().RowAt(row)->name == "Carol's PC")
                nodes->NearbyList().SelectItem(row);
        }
    }
    bool saved = true;
    for (int tab = 0; tab < 4; ++tab) {
        frame.ClientView().SelectPage(tab);
        frame.ServerView().SelectPage(tab);
        QApplication::processEvents();
        const QString path =
            QDir(folder).filePath(prefix + QStringLiteral("tab%1.png").arg(tab + 1));
        saved = frame.grab().save(path) && saved;
        std::printf("%s\n", qPrintable(path));
    }
    // The settings dialog on its port page, where the addresses are.
    CSettingsActions::Values values = frame.Actions().Settings().CurrentSettings();
    CSettingDlg settings(values, &frame);
    settings.ShowPortMapping(frame.Actions().Settings().PortMapping());
    settings.SetOwnLinkSource([&frame] { return frame.Actions().Links().NodeLink(); });
    settings.show();
    QTreeWidget& tree = settings.Tree();
    tree.setCurrentItem(tree.topLevelItem(1)->child(0));
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(prefix + QStringLiteral("settings.png"));
    saved = settings.grab().save(path) && saved;
    std::printf("%s\n", qPrintable(path));
    // The settings dialog's desktop page: notifications, the lists' colours.
    tree.setCurrentItem(tree.topLevelItem(2)->child(1));
    QApplication::processEvents();
    const QString desktopPath =
        QDir(folder).filePath(prefix + QStringLiteral("settings-desktop.png"));
    saved = settings.grab().save(desktopPath) && saved;
    std::printf("%s\n", qPrintable(desktopPath));
    // The pages of what the node does by itself and of the caps by the clock.
    for (const auto& [index, name] : {std::pair{3, QStringLiteral("settings-auto.png")},
                                      std::pair{4, QStringLiteral("settings-schedule.png")}}) {
        tree.setCurrentItem(tree.topLevelItem(index));
        QApplication::processEvents();
        const QString page = QDir(folder).filePath(prefix + name);
        saved = settings.grab().save(page) && saved;
        std::printf("%s\n", qPrintable(page));
    }
    settings.close();
    auto shoot = [&](QWidget& widget, const QString& name) {
        QApplication::processEvents();
        const QString picture = QDir(folder).filePath(prefix + name);
        saved = widget.grab().save(picture) && saved;
        std::printf("%s\n", qPrintable(picture));
    };
    // The speed graph of the run so far.
    frame.ShowSpeedGraph();
    shoot(frame.SpeedGraph(), QStringLiteral("graph.png"));
    frame.SpeedGraph().hide();

    // The quick filter: the other node's files browsed, narrowed by a word
    // typed in full-width letters.
    frame.ClientView().OpenSearch("$$$127.0.0.1");
    frame.ServerView().SelectPage(3);
    CTabDlgSearch* search = frame.ClientView().SearchPage();
    CTabDlgSearchChild* browsed = search ? search->ResultPage(search->TabCount() - 1) : nullptr;
    if (browsed && browsed->QuickFilter()) {
        browsed->QuickFilter()->setText(QStringLiteral("ｒｅｐｏｒｔ"));
        browsed->QuickFilter()->setFocus();
    }
    shoot(frame, QStringLiteral("filter.png"));
    if (browsed && browsed->QuickFilter())
        browsed->QuickFilter()->clear();

    // The desktop's colours instead of black with green text: on the
    // display's own (light) palette, then on a dark one.
    frame.ClientView().SelectPage(3);
    CListCtrlBase::SetDesktopColours(true);
    shoot(frame, QStringLiteral("desktop-colours.png"));
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    shoot(frame, QStringLiteral("desktop-colours-dark.png"));
    QApplication::setPalette(light);
    CListCtrlBase::SetDesktopColours(false);

    // The first-start assistant's first page, and the node dialog as a
    // file link fills it.
    ui::FirstStartWizard wizard(frame.Actions(), &frame);
    wizard.show();
    shoot(wizard, QStringLiteral("first-start.png"));
    wizard.hide();
    ui::LinkOpener opener(frame.Actions(), &frame);
    opener.Open(QStringLiteral(
        "tovrel://203.0.113.7:16031/?nick=bee&file=report%202026%20Q3.pdf&size=60000000"));
    if (CGetHost* dialog = opener.Dialog())
        shoot(*dialog, QStringLiteral("link-node.png"));
    if (opener.Dialog())
        opener.Dialog()->reject();

    // The registered nodes page when the responder has gone: a quiet line
    // where the nodes nearby were.
    frame.ClientView().SelectPage(0);
    frame.ServerView().SelectPage(0);
    if (g_responder)
        g_responder->GoAway();
    if (CTabDlgCtrlDown* nodes = frame.ClientView().NodesPage())
        nodes->ShowNearby();
    shoot(frame, QStringLiteral("nearby-unavailable.png"));
    QApplication::exit(saved ? 0 : 1);
}

// The pictures show the pages at work when there is work to show: once the
// first saved search (a tab restored from KeyWord.txt) finds something in
// the lists fetched so far, its first hit is downloaded, and the pictures
// are taken a few seconds later. Without hits they are taken after 20 s.
void StageScreenshots(CMainFrame& frame, const QString& folder, int waitedMs = 0) {
    constexpr int kPollMs = 250;
    CTabDlgSearch* search = frame.ClientView().SearchPage();
    CTabDlgSearchChild* results = search ? search->ResultPage(0) : nullptr;
    if (results)
        search->SearchAgain(0);
    if (results && results->List().GetItemCount() > 0) {
        results->List().SelectItem(0);
        results->DownloadDirect(false);
        QTimer::singleShot(8000, &frame, [&frame, folder] { TakeScreenshots(frame, folder); });
        return;
    }
    if (waitedMs >= 20000) {
        TakeScreenshots(frame, folder);
        return;
    }
    QTimer::singleShot(kPollMs, &frame, [&frame, folder, waitedMs] {
        StageScreenshots(frame, folder, waitedMs + kPollMs);
    });
}

} // namespace

int main(int argc, char** argv) {
    platform::BlockStopSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    platform::RaiseDescriptorLimit();
    QApplication app(argc, argv);
    CTovrelWindowApp::ConfigureApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Saves pictures of Tovrel's window in OUTDIR and ends; the first hit of "
                       "the first saved search is downloaded first, to show a transfer."));
    parser.addHelpOption();
    QCommandLineOption dataDir(QStringLiteral("data-dir"),
                               QStringLiteral("The node's data folder."), QStringLiteral("DIR"));
    QCommandLineOption lang(QStringLiteral("lang"),
                            QStringLiteral("Show the window in LANG (ja or en)."),
                            QStringLiteral("LANG"));
    parser.addOption(dataDir);
    parser.addOption(lang);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"),
                                 QStringLiteral("Where the pictures go."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: tovrel-screenshot --data-dir DIR [--lang ja|en] OUTDIR\n");
        return 2;
    }
    const QString out = parser.positionalArguments().first();

    CTovrelWindowApp tovrel;
    if (parser.isSet(lang)) {
        const auto language = ui::ParseLanguage(parser.value(lang).toStdString());
        if (!language) {
            std::fprintf(stderr, "tovrel-screenshot: --lang takes ja or en, not %s\n",
                         qPrintable(parser.value(lang)));
            return 2;
        }
        tovrel.SetCommandLineLanguage(language);
    }
    std::string message;
    if (tovrel.InitInstance(parser.value(dataDir).toStdString(), message) !=
        CTovrelWindowApp::Outcome::Run) {
        std::fprintf(stderr, "tovrel-screenshot: %s\n", message.c_str());
        return 1;
    }
    if (!message.empty())
        std::fprintf(stderr, "tovrel-screenshot: %s\n", message.c_str());
    auto responder = std::make_unique<ShownResponder>();
    g_responder = responder.get();
    tovrel.MainFrame()->Actions().Nearby().UseResponder(std::move(responder));
    QTimer::singleShot(1500, tovrel.MainFrame(),
                       [&] { StageScreenshots(*tovrel.MainFrame(), out); });
    int code = QApplication::exec();
    tovrel.ExitInstance();
    return code;
}
