#pragma once
// The program's only top-level window: the client half above the server
// half, a status bar with the port and the transfer totals, and an icon in
// the notification area. Minimising hides the window into that icon where the
// desktop has one; a left click on the icon brings it back. Closing asks
// first. The frame drives one node through the page actions, as the headless
// host does. Once a second it tells the desktop's notification service what
// happened to downloads and asked-for lists (CTransferEvents), unless the user
// turned that off; Ctrl+F puts the focus in the quick filter of the page
// shown in the half that has the focus (the upper half otherwise). It is the
// node's host (CNodeActions::SetHostEvents): a node nearby that comes or goes
// shows at once on the registered nodes page.
#include "app/CNodeActions.h"
#include "ui/CSpeedHistory.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class CTovrelViewClient;
class CTovrelViewServer;
class CSpeedGraph;
class CDesktopNotifier;
class QMenu;
class QAction;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 600;
    static constexpr int kMinHeight = 540;
    // Each information pane is as wide as this many spaces.
    static constexpr int kPaneChars = 28;

    // `actions` outlive the frame.
    explicit CMainFrame(CNodeActions& actions, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The start-up work of the pages (the engine start), once.
    void Start();
    // The close-down work of the pages, once; the destructor does it too.
    void Stop();

    // Shows the port and the transfer totals of the node in the status bar
    // and in the icon's tip.
    void UpdateTransferStatus();
    // The same with given texts (CP932): "Port:%d", the download line and the
    // upload line.
    void ShowTransferStatus(const std::string& port, const std::string& download,
                            const std::string& upload);
    // Restores the window from the tray or the task bar and brings it to the
    // front.
    void ShowAndRaise();
    // The speed graph of the last ten minutes (a click on the DL or UL pane,
    // or the icon's menu), shown and brought to the front.
    void ShowSpeedGraph();
    CSpeedGraph& SpeedGraph() { return *m_graph; }
    const CSpeedHistory& SpeedHistory() const { return m_history; }
    // The icon's menu: "速度グラフ".
    QMenu& TrayMenu() { return *m_trayMenu; }
    // This node's link to the clipboard ("自分のリンクをコピー" in the icon's
    // menu and in the port pane's), with a warning when only this network
    // can use it.
    void CopyNodeLink();
    QAction& CopyLinkAction() { return *m_copyLink; }
    // The desktop notifications (on the session bus unless replaced).
    CDesktopNotifier& Notifier() { return *m_notifier; }
    // Tells the notifications through `notifier` from now on (tests give one
    // on a bus of their own); it is on or off as the settings say.
    void UseNotifier(std::unique_ptr<CDesktopNotifier> notifier);
    // What happened since the last look, to the notifications (the
    // once-a-second tick does it).
    void TellEvents();
    // Ctrl+F: the quick filter of the page shown in the half with the focus.
    bool FocusQuickFilter();
    // From now on the window closes without the question: the program is
    // ending by a stop signal or with the desktop session.
    void CloseWithoutAsking() { m_closeWithoutAsking = true; }

    CTovrelViewClient& ClientView() { return *m_client; }
    CTovrelViewServer& ServerView() { return *m_server; }
    CNodeActions& Actions() { return m_actions; }
    // The text of status pane 1, 2 or 3.
    QString PaneText(int pane) const;
    // The pane after them, which tells which pair of caps holds ("通常の
    // 上限" or "代替の上限"); shown only while the caps have a schedule.
    const QLabel& CapsPane() const { return *m_capsPane; }
    QSystemTrayIcon& TrayIcon() { return *m_tray; }

    // Whether the desktop shows notification-area icons now; asked at each
    // minimise (a panel may come or go while the program runs).
    std::function<bool()> trayAvailable;

    // The question asked before the program ends.
    static QString QuitQuestion();
    // What the status bar says when the shared folders cannot be watched
    // (empty while they are, or watching is off).
    static QString ShareWatchNotice(ShareWatchState state, int rescanMinutes);
    // What the status bar says when a wish found a new file.
    static QString WishFoundNotice(const WishActions::Found& found);
    static constexpr int kWishNoticeMs = 15000;
    // The application icon in all its sizes.
    static QIcon AppIcon();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A click on the DL or UL pane opens the speed graph.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    // The node heard a node nearby come or go: the registered nodes page
    // shows it once the event loop runs again.
    void NearbyChanged();
    bool CanHideInTray() const;

    CNodeActions& m_actions;
    std::string m_version;
    QSystemTrayIcon* m_tray;
    QSplitter* m_splitter;
    CTovrelViewClient* m_client;
    CTovrelViewServer* m_server;
    std::array<QLabel*, 3> m_panes{};
    QLabel* m_capsPane = nullptr;
    CSpeedHistory m_history;
    CSpeedGraph* m_graph;
    QMenu* m_trayMenu;
    QAction* m_copyLink = nullptr;
    std::unique_ptr<CDesktopNotifier> m_notifier;
    bool m_started = false;
    bool m_stopped = false;
    bool m_closeWithoutAsking = false;
    bool m_nearbyDue = false;
};
