#include "window/CTovrelWindowApp.h"

#include "app/CDataFolderLock.h"
#include "app/DataFolder.h"
#include "app/ProgramVersion.h"
#include "app/RunningNode.h"
#include "pages/CTabDlgCtrlDown.h"
#include "platform/FileSystem.h"
#include "platform/SignalWatcher.h"
#include "store/DesktopSetting.h"
#include "store/LanguageSetting.h"
#include "ui/CFrontChannel.h"
#include "ui/CListCtrlBase.h"
#include "ui/Language.h"
#include "ui/LinkOpener.h"
#include "ui/UiHelpers.h"
#include "window/CMainFrame.h"
#include "window/CTovrelViewClient.h"
#include "window/FirstHour.h"

#include <QApplication>
#include <QSessionManager>

namespace {

// The frame's first size; the user's choice afterwards.
constexpr int kInitialWidth = 760;
constexpr int kInitialHeight = 600;

} // namespace

CTovrelWindowApp::CTovrelWindowApp() = default;

CTovrelWindowApp::~CTovrelWindowApp() {
    ExitInstance();
}

std::string CTovrelWindowApp::Title() {
    return "Tovrel v" + GetFileVersionText(platform::ProgramFilePath());
}

QString CTovrelWindowApp::HeldByNodeText(qint64 pid) {
    const QString process = pid > 0 ? QString::number(pid) : QStringLiteral("?");
    return QCoreApplication::translate(
               "CTovrelWindowApp",
               "このデータフォルダはヘッドレスノード tovrel-node (プロセス %1) "
               "が使っています。サービスとして動いている場合は\n"
               "systemctl --user stop tovrel-node\n"
               "で止めてから起動してください。別のデータフォルダで起動するには --data-dir "
               "を指定してください。")
        .arg(process);
}

void CTovrelWindowApp::ConfigureApplication() {
    QApplication::setApplicationName(QStringLiteral("tovrel"));
    QApplication::setApplicationVersion(
        QString::fromStdString(GetFileVersionText(platform::ProgramFilePath())));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tovrel.Tovrel"));
    QApplication::setWindowIcon(CMainFrame::AppIcon());
    ui::ApplyJapaneseFonts();
}

CTovrelWindowApp::Outcome CTovrelWindowApp::InitInstance(const std::string& dataDirArg,
                                                         std::string& message) {
    auto folder = ResolveDataFolder(dataDirArg, message);
    if (!folder)
        return Outcome::Failed;
    m_folder = *folder;

    // One program per data folder: a second one touches none of its files.
    m_lock = std::make_unique<CDataFolderLock>(m_folder);
    const QString channelName = CDataFolderLock::ChannelName(m_folder);
    if (!m_lock->TryLock()) {
        message = m_lock->FailureText();
        // The headless node has no window to bring forward: the user is
        // told plainly, rather than after a wait for an answer that cannot
        // come.
        if (m_lock->HolderProgram() == QStringLiteral("tovrel-node")) {
            message = HeldByNodeText(m_lock->HolderPid()).toStdString();
            m_lock.reset();
            return Outcome::HeldByNode;
        }
        m_lock.reset();
        if (m_link.isEmpty() ? CFrontChannel::AskToShow(channelName, kHandoverMs)
                             : CFrontChannel::AskToOpen(channelName, m_link, kHandoverMs))
            return Outcome::HandedOver;
        message += ", and it did not answer";
        return Outcome::Failed;
    }

    // The window's language before its first text: the command line's, the
    // setting's, the session's.
    const ui::Language language = ui::ChooseLanguage(
        m_commandLineLanguage, ReadLanguageSetting(m_folder), ui::SessionLanguage());
    if (!ui::InstallLanguage(language))
        message = "the " + ui::LanguageCode(language) +
                  " translations could not be loaded; the window shows its texts untranslated";
    // The lists' colours as the user chose them, before the first list.
    CListCtrlBase::SetDesktopColours(ReadDesktopSettings(m_folder).desktopColours);
    m_node = std::make_unique<RunningNode>(m_folder);
    m_frame = std::make_unique<CMainFrame>(m_node->Actions());
    // A stop signal, or the desktop session ending, ends the program without
    // the question nobody may be there to answer. The signals were blocked
    // at the start of main (platform::BlockStopSignals), so one that came
    // before this point waits here.
    m_stopSignals = std::make_unique<platform::SignalWatcher>();
    QObject::connect(m_stopSignals.get(), &platform::SignalWatcher::Received, m_frame.get(),
                     [this] { EndWithoutAsking(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_frame.get(),
                     [this](QSessionManager&) { EndWithoutAsking(); });
    m_frame->Start();
    m_channel = std::make_unique<CFrontChannel>();
    if (!m_channel->Listen(channelName, [this] { m_frame->ShowAndRaise(); }))
        message = "a second start on this data folder cannot reach this window";
    m_firstHour = std::make_unique<FirstHour>(m_frame->Actions(), m_frame.get());
    // A node nearby the user chose opens the node dialog as a link does, and
    // a node registered from that dialog shows on the page at once.
    QObject::connect(&m_frame->ClientView(), &CTovrelViewClient::nearbyNodeChosen, m_frame.get(),
                     [this](const InvitationLink& link) { m_firstHour->Links().Open(link); });
    QObject::connect(&m_firstHour->Links(), &ui::LinkOpener::nodeRegistered, m_frame.get(), [this] {
        if (CTabDlgCtrlDown* page = m_frame->ClientView().NodesPage())
            page->OnNodeRegistered();
    });
    m_channel->SetOnLink([this](const QString& link) {
        m_frame->ShowAndRaise();
        m_firstHour->OpenLink(link);
    });
    m_frame->resize(kInitialWidth, kInitialHeight);
    m_frame->show();
    m_frame->setWindowTitle(QString::fromStdString(Title()));
    m_firstHour->Begin(m_link);
    return Outcome::Run;
}

void CTovrelWindowApp::EndWithoutAsking() {
    if (m_frame)
        m_frame->CloseWithoutAsking();
    // exit(), not quit(): quit() closes every window through its close
    // event first. exit() ends the main loop and every nested one (a modal
    // box open at the time returns unanswered).
    QCoreApplication::exit(0);
}

void CTovrelWindowApp::ExitInstance() {
    m_stopSignals.reset();
    m_channel.reset();
    m_firstHour.reset();
    m_frame.reset();
    m_node.reset();
    m_lock.reset();
    ui::RemoveLanguage();
}
