#include "window/CMainFrame.h"

#include "ui/Words.h"

#include "app/ProgramVersion.h"
#include "pages/CTabBaseDialog.h"
#include "pages/CTabDlgCtrlDown.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "store/DesktopSetting.h"
#include "ui/CDesktopNotifier.h"
#include "ui/CSpeedGraph.h"
#include "ui/Language.h"
#include "ui/MessageSeam.h"
#include "ui/OwnLinkCopy.h"
#include "ui/UiHelpers.h"
#include "window/CTovrelViewClient.h"
#include "window/CTovrelViewServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

namespace {

QString ScreenText(const std::string& cp932) {
    return QString::fromStdString(platform::Cp932ToUtf8(cp932).value_or(std::string()));
}

// The initial height of each half.
constexpr int kViewHeight = 210;

} // namespace

CMainFrame::CMainFrame(CNodeActions& actions, QWidget* parent)
    : QMainWindow(parent), m_actions(actions),
      m_version(GetFileVersionText(platform::ProgramFilePath())), m_tray(new QSystemTrayIcon(this)),
      m_splitter(new QSplitter(Qt::Vertical, this)),
      m_client(new CTovrelViewClient(m_actions, m_splitter)),
      m_server(new CTovrelViewServer(m_actions, m_splitter)),
      m_graph(new CSpeedGraph(m_history, this)), m_trayMenu(new QMenu(this)) {
    // A window of its own (a child of the frame only so that it goes with it).
    m_graph->setWindowFlag(Qt::Window);
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowIcon(AppIcon());

    // Pane 0 is the status bar's own message area; panes 1 to 3 follow.
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    const int paneWidth = bar->fontMetrics().horizontalAdvance(QString(kPaneChars, u' '));
    for (QLabel*& pane : m_panes) {
        pane = new QLabel(bar);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setMinimumWidth(paneWidth + 2 * pane->frameWidth() + 4);
        bar->addPermanentWidget(pane);
    }
    for (std::size_t i = 1; i < m_panes.size(); ++i) {
        m_panes[i]->installEventFilter(this);
        m_panes[i]->setCursor(Qt::PointingHandCursor);
        m_panes[i]->setToolTip(tr("クリックで速度グラフを表示"));
    }
    m_capsPane = new QLabel(bar);
    m_capsPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(m_capsPane);
    m_capsPane->hide();

    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_client);
    m_splitter->addWidget(m_server);
    m_splitter->setSizes({kViewHeight, kViewHeight});
    setCentralWidget(m_splitter);
    connect(m_client, &CTovrelViewClient::transferStatusDue, this,
            &CMainFrame::UpdateTransferStatus);
    m_client->OnInitialUpdate();
    m_server->OnInitialUpdate();

    // The icon's menu opens the speed graph; no balloon is ever shown.
    // Notifications as the settings say; the settings dialog of any page
    // may turn them on or off.
    UseNotifier(std::make_unique<CDesktopNotifier>());
    for (CTabBaseDialog* page : findChildren<CTabBaseDialog*>())
        connect(
            page, &CTabBaseDialog::desktopSettingsChanged, this,
            [this](const DesktopSettings& settings) { m_notifier->SetEnabled(settings.notify); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &CMainFrame::FocusQuickFilter);

    QAction* graph = m_trayMenu->addAction(tr("速度グラフ"));
    connect(graph, &QAction::triggered, this, &CMainFrame::ShowSpeedGraph);
    // This node's link, from the icon's menu and from the port pane's.
    m_copyLink = new QAction(tr("自分のリンクをコピー"), this);
    connect(m_copyLink, &QAction::triggered, this, &CMainFrame::CopyNodeLink);
    m_trayMenu->addAction(m_copyLink);
    m_panes[0]->addAction(m_copyLink);
    m_panes[0]->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_panes[0]->setToolTip(tr("右クリックで自分のリンクをコピー"));
    m_tray->setContextMenu(m_trayMenu);
    m_tray->setIcon(AppIcon());
    m_tray->setToolTip(QStringLiteral("Tovrel"));
    connect(m_tray, &QSystemTrayIcon::activated, this, &CMainFrame::OnTrayActivated);
    m_tray->show();

    // A node nearby came or went, or the responder did: the registered
    // nodes page shows it at once rather than at its next tick. The node
    // tells this from within its own work; the page follows from the event
    // loop.
    CNodeActions::HostEvents events;
    events.nearbyChanged = [this](const NearbyRow&, bool) { NearbyChanged(); };
    events.nearbyState = [this](NearbyState, const std::string&) { NearbyChanged(); };
    // The shared folders can no longer be watched: said once, in the status
    // bar's message area, until they are watched again.
    events.shareWatch = [this](ShareWatchState state) {
        const QString notice = ShareWatchNotice(state, m_actions.Views().Status().rescanMinutes);
        if (notice.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(notice);
    };
    // A wish found a new file: said in the status bar for a while.
    events.wishFound = [this](const WishActions::Found& found) {
        statusBar()->showMessage(WishFoundNotice(found), kWishNoticeMs);
    };
    m_actions.SetHostEvents(std::move(events));
}

QString CMainFrame::WishFoundNotice(const WishActions::Found& found) {
    const QString file = ui::FromCp932(found.row && !found.row->empty() ? (*found.row)[0] : "");
    const QString wish = ui::FromCp932(found.keyword);
    if (found.autoDownload && found.outcome.Succeeded())
        return tr("欲しいもの「%1」: %2 をダウンロードします").arg(wish, file);
    return tr("欲しいもの「%1」: %2 が見つかりました").arg(wish, file);
}

CMainFrame::~CMainFrame() {
    m_actions.SetHostEvents({});
    m_tray->hide();
    // The halves and their pages go first, while the node and the page
    // actions they use are still there; then the close-down work.
    delete m_splitter;
    Stop();
}

QIcon CMainFrame::AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tovrel-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString CMainFrame::ShareWatchNotice(ShareWatchState state, int rescanMinutes) {
    switch (state) {
    case ShareWatchState::LimitReached:
        return tr("共有フォルダの変更を見張れません: システムの上限 (fs.inotify.max_user_watches) "
                  "に達しました。%1分ごとに読み込み直します。すぐに反映させるには管理者がこの値を"
                  "上げてください")
            .arg(rescanMinutes);
    case ShareWatchState::Unavailable:
        return tr("共有フォルダの変更を見張れません: システムの上限 "
                  "(fs.inotify.max_user_instances) に達しました。%1分ごとに読み込み直します")
            .arg(rescanMinutes);
    case ShareWatchState::Off:
    case ShareWatchState::Watching:
        break;
    }
    return {};
}

QString CMainFrame::QuitQuestion() {
    return tr("Tovrelを終了しますか?");
}

void CMainFrame::Start() {
    if (m_started)
        return;
    m_started = true;
    // A port that cannot be listened on is said at once; the node goes on
    // without listening.
    const QString said = ui::OutcomeWords(m_actions.Start());
    if (!said.isEmpty())
        ui::ShowMessage(this, said, QMessageBox::Warning);
}

void CMainFrame::Stop() {
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    m_actions.Stop();
}

void CMainFrame::UpdateTransferStatus() {
    ShowTransferStatus(m_actions.Settings().PortText(), m_actions.Transfers().DownloadText(),
                       m_actions.Transfers().UploadText());
    // The graph's sample comes from the same totals, whether it is shown or
    // not; it paints only when shown.
    const CTransferActions::TransferTotals totals = m_actions.Transfers().Totals();
    m_history.Add(platform::timeGetTime(), totals.downloadKBs, totals.uploadKBs);
    const bool alternative = totals.capPair == CapPair::Alternative;
    m_graph->SetCaps(totals.downloadCap, totals.uploadCap, alternative);
    m_capsPane->setText(!totals.capScheduleOn ? QString()
                        : alternative         ? tr("代替の上限")
                                              : tr("通常の上限"));
    m_capsPane->setVisible(totals.capScheduleOn);
    m_graph->SamplesChanged();
    TellEvents();
}

void CMainFrame::UseNotifier(std::unique_ptr<CDesktopNotifier> notifier) {
    m_notifier = std::move(notifier);
    m_notifier->SetEnabled(ReadDesktopSettings(m_actions.Views().DataFolder()).notify);
}

void CMainFrame::TellEvents() {
    for (const CTransferEvents::Event& event : m_actions.Events().Collect()) {
        switch (event.kind) {
        case CTransferEvents::Kind::DownloadCompleted:
            m_notifier->DownloadCompleted(ui::FromCp932(event.file), ui::FromCp932(event.node),
                                          ui::FromCp932(event.folder));
            break;
        case CTransferEvents::Kind::DownloadFailed: {
            TransferRow failed;
            failed.error = event.error;
            failed.fallbackReason = event.fallbackReason;
            failed.errorPath = event.errorPath;
            m_notifier->DownloadFailed(ui::FromCp932(event.file), ui::FromCp932(event.node),
                                       ui::MessageWords(failed));
        } break;
        case CTransferEvents::Kind::ListArrived:
            m_notifier->ListArrived(ui::FromCp932(event.node), event.files);
            break;
        case CTransferEvents::Kind::FolderCompleted:
            m_notifier->FolderCompleted(ui::FromCp932(event.file), event.files,
                                        ui::FromCp932(event.folder));
            break;
        }
    }
}

bool CMainFrame::FocusQuickFilter() {
    QWidget* focus = QApplication::focusWidget();
    CBaseFormView* half = focus && m_server->isAncestorOf(focus)
                              ? static_cast<CBaseFormView*>(m_server)
                              : static_cast<CBaseFormView*>(m_client);
    return half->FocusQuickFilter();
}

void CMainFrame::NearbyChanged() {
    if (m_nearbyDue)
        return;
    m_nearbyDue = true;
    QTimer::singleShot(0, this, [this] {
        m_nearbyDue = false;
        if (CTabDlgCtrlDown* page = m_client->NodesPage())
            page->ShowNearby();
    });
}

void CMainFrame::CopyNodeLink() {
    ui::CopyOwnLink(this, m_actions.Links().NodeLink());
}

void CMainFrame::ShowSpeedGraph() {
    if (!m_graph->isVisible())
        m_graph->resize(640, 320);
    m_graph->showNormal();
    m_graph->raise();
    m_graph->activateWindow();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == m_panes[1] || watched == m_panes[2])) {
        ShowSpeedGraph();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ShowTransferStatus(const std::string& port, const std::string& download,
                                    const std::string& upload) {
    const QString down = ScreenText(download);
    const QString up = ScreenText(upload);
    m_tray->setToolTip(QStringLiteral("Tovrel ") + QString::fromStdString(m_version) + u'\n' +
                       down + u'\n' + up);
    const QString texts[] = {ScreenText(port), down, up};
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        m_panes[i]->setText(texts[i]);
        if (m_panes[i]->isVisible())
            m_panes[i]->repaint();
    }
}

QString CMainFrame::PaneText(int pane) const {
    if (pane < 1 || pane > static_cast<int>(m_panes.size()))
        return {};
    return m_panes[static_cast<std::size_t>(pane - 1)]->text();
}

void CMainFrame::ShowAndRaise() {
    showNormal();
    raise();
    activateWindow();
}

bool CMainFrame::CanHideInTray() const {
    // A hidden window comes back only through the icon, so without an icon
    // on a notification area it stays an ordinary minimised window. A modal
    // dialog keeps its owner in view.
    return m_tray->isVisible() && trayAvailable && trayAvailable() &&
           QApplication::activeModalWidget() == nullptr;
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Hiding within the state change itself confuses some window managers:
    // hide once it has been handled.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized() && isVisible() && CanHideInTray())
            hide();
    });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_closeWithoutAsking ||
        ui::ShowMessage(this, QuitQuestion(), QMessageBox::Information,
                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
        event->accept();
        return;
    }
    event->ignore();
}

void CMainFrame::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
        ShowAndRaise();
}
