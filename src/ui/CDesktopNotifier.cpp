/*
 * Sends desktop notifications over D-Bus and answers their "open folder" action. Completions are
 * queued in m_completed, and a single-shot timer started by the first one flushes them together as
 * one notification. Send calls Notify asynchronously and, on a reply, records the notification's
 * id with its folder. ActionInvoked then opens that folder, and NotificationClosed forgets the id.
 */
#include "ui/CDesktopNotifier.h"

#include "ui/UrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";

} // namespace

CDesktopNotifier::CDesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    // The default opener hands the folder to the desktop as a file URL; tests assign their own.
    openFolder = [](const QString& folder) { ui::OpenUrl(QUrl::fromLocalFile(folder)); };
    m_group.setSingleShot(true);
    m_group.setInterval(kGroupMs);
    // The timer fires once per group and then flushes.
    connect(&m_group, &QTimer::timeout, this, &CDesktopNotifier::FlushCompleted);
    // The service tells which action of which notification was chosen, and
    // which notifications went; without a service these never come.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    // Forgetting ids on close keeps m_folders from growing with every notification.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnClosed(uint, uint)));
}

CDesktopNotifier::~CDesktopNotifier() {
    m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(OnActionInvoked(uint, QString)));
    m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(OnClosed(uint, uint)));
}

void CDesktopNotifier::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) {
        // Disabling also drops a pending group, so nothing collected is told later.
        m_group.stop();
        m_completed.clear();
    }
}

void CDesktopNotifier::DownloadCompleted(const QString& file, const QString& node,
                                         const QString& folder) {
    if (!m_enabled)
        return;
    m_completed.push_back({file, node, folder});
    // The timer is not restarted by later completions, so a group ends kGroupMs after its first
    // member. Example: completions at 0 s, 1 s and 2.5 s give one notification at 3 s, and one at
    // 3.5 s starts a new group.
    if (!m_group.isActive())
        m_group.start();
}

void CDesktopNotifier::FlushCompleted() {
    m_group.stop();
    // Completions can be left over when notifications are turned off between collecting and the
    // timer; they are dropped.
    if (m_completed.empty() || !m_enabled) {
        m_completed.clear();
        return;
    }
    if (m_completed.size() == 1) {
        const Completed& one = m_completed.front();
        // A single completion names both the file and the node it came from.
        Send(tr("ダウンロードが完了しました"), one.file + u'\n' + one.node, one.folder);
    } else {
        // One notification for the group; its action opens the folder of the
        // first file (all finished downloads go to one output folder).
        QStringList names;
        for (const Completed& c : m_completed)
            names << c.file;
        // The group names only the files, one per line, under a count such as "3件".
        Send(tr("%1件のダウンロードが完了しました").arg(m_completed.size()), names.join(u'\n'),
             m_completed.front().folder);
    }
    m_completed.clear();
}

void CDesktopNotifier::DownloadFailed(const QString& file, const QString& node,
                                      const QString& reason) {
    if (!m_enabled)
        return;
    QString body = file + u'\n' + node;
    if (!reason.isEmpty())
        body += u'\n' + reason;
    // An empty folder means the failure notification carries no action.
    Send(tr("ダウンロードが失敗しました"), body, QString());
}

void CDesktopNotifier::FolderCompleted(const QString& name, int files, const QString& folder) {
    if (!m_enabled)
        return;
    Send(tr("フォルダのダウンロードが完了しました"), tr("%1 (%2ファイル)").arg(name).arg(files),
         folder);
}

void CDesktopNotifier::ListArrived(const QString& node, int files) {
    if (!m_enabled)
        return;
    Send(tr("リストを取得しました"), tr("%1 (%2ファイル)").arg(node).arg(files), QString());
}

void CDesktopNotifier::Send(const QString& summary, const QString& body, const QString& folder) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QStringList actions;
    if (!folder.isEmpty())
        actions << QString::fromLatin1(kOpenFolderAction) << tr("フォルダを開く");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.tovrel.Tovrel"));
    // Notify's arguments in protocol order: app name, replaces-id 0 for a new notification, icon,
    // summary, body, actions, hints, and expiry -1 for the server's default.
    call << QStringLiteral("Tovrel") << uint{0} << QStringLiteral("tovrel") << summary << body
         << actions << hints << int{-1};
    // No answer is waited for: the id arrives later, or an error (no
    // service) that is dropped.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* done) {
                QDBusPendingReply<uint> reply = *done;
                // Only notifications that have an action and were accepted by the service get an
                // id kept, mapped to their folder.
                if (!reply.isError() && !folder.isEmpty())
                    m_folders[reply.value()] = folder;
                done->deleteLater();
            });
}

void CDesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    auto it = m_folders.find(id);
    if (it == m_folders.end() || action != QLatin1String(kOpenFolderAction))
        return; // another program's notification, or an action of none of ours
    const QString folder = it->second;
    if (openFolder)
        openFolder(folder);
}

void CDesktopNotifier::OnClosed(uint id, uint) {
    // The close reason does not matter; any close ends the notification's action.
    m_folders.erase(id);
}
