#pragma once
// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): a download completed
// (with an action that opens its folder), a download failed, a fetched list
// arrived. Completions that come within kGroupMs of the first one are told
// in one notification ("3件のダウンロードが完了しました").
//
// Every call to the service is asynchronous, so a slow service never holds
// the window up; where no service runs nothing is shown and nothing fails.
// The program's notification-area icon never shows a balloon of its own.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

class CDesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kGroupMs = 3000;
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kOpenFolderAction = "open-folder";

    // Talks to the service on `bus` (the session bus in the program).
    explicit CDesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);
    ~CDesktopNotifier() override;

    // Off: nothing is sent (a completion already collected is dropped).
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }

    // `file` completed from `node` and lies in `folder`.
    void DownloadCompleted(const QString& file, const QString& node, const QString& folder);
    // `file` from `node` ended without completing, for `reason`.
    void DownloadFailed(const QString& file, const QString& node, const QString& reason);
    // Every file of the folder `name` downloaded as a whole (`files` of them)
    // completed; they lie in `folder`.
    void FolderCompleted(const QString& name, int files, const QString& folder);
    // The list of `node` that the user asked for arrived, with `files` files.
    void ListArrived(const QString& node, int files);
    // Tells the completions collected so far (the group's timer does it).
    void FlushCompleted();
    // Completions collected and not told yet.
    int PendingCompletions() const { return static_cast<int>(m_completed.size()); }
    // How long completions are collected into one notification (kGroupMs;
    // tests take less).
    void SetGroupInterval(int ms) { m_group.setInterval(ms); }

    // Opens a folder (the desktop's file manager by default); tests replace it.
    std::function<void(const QString& folder)> openFolder;

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    // Sends one notification; `folder` is what its "open folder" action
    // opens, empty for none.
    void Send(const QString& summary, const QString& body, const QString& folder);

    QDBusConnection m_bus;
    QTimer m_group;
    struct Completed {
        QString file;
        QString node;
        QString folder;
    };
    std::vector<Completed> m_completed;
    // Notifications shown with an action, by the service's id: their folder.
    std::map<uint, QString> m_folders;
    bool m_enabled = true;
};
