#include "window/CMainFrame.h"

#include "app/OutcomeText.h"

#include "app/ProgramVersion.h"
#include "manage/CNode.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "ui/MessageSeam.h"
#include "window/CTovrelViewClient.h"
#include "window/CTovrelViewServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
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

CMainFrame::CMainFrame(CNode& node, QWidget* parent)
    : QMainWindow(parent), m_node(node), m_actions(node),
      m_version(GetFileVersionText(platform::ProgramFilePath())), m_tray(new QSystemTrayIcon(this)),
      m_splitter(new QSplitter(Qt::Vertical, this)),
      m_client(new CTovrelViewClient(node, m_actions, m_splitter)),
      m_server(new CTovrelViewServer(node, m_actions, m_splitter)) {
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

    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_client);
    m_splitter->addWidget(m_server);
    m_splitter->setSizes({kViewHeight, kViewHeight});
    setCentralWidget(m_splitter);
    connect(m_client, &CTovrelViewClient::transferStatusDue, this,
            &CMainFrame::UpdateTransferStatus);
    m_client->OnInitialUpdate();
    m_server->OnInitialUpdate();

    // No menu on the icon: a right click does nothing, and no balloon is ever
    // shown.
    m_tray->setIcon(AppIcon());
    m_tray->setToolTip(QStringLiteral("Tovrel"));
    connect(m_tray, &QSystemTrayIcon::activated, this, &CMainFrame::OnTrayActivated);
    m_tray->show();
}

CMainFrame::~CMainFrame() {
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

QString CMainFrame::QuitQuestion() {
    return QStringLiteral("Tovrelを終了しますか?");
}

void CMainFrame::Start() {
    if (m_started)
        return;
    m_started = true;
    // A port that cannot be listened on is said at once; the node goes on
    // without listening.
    const std::string said = OutcomeText(m_actions.Start());
    if (!said.empty())
        ui::ShowMessage(this, ScreenText(said), QMessageBox::Warning);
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
