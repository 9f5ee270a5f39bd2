#pragma once
// The local channel between two desktop programs started on one data folder.
// The first one, which holds the folder, listens; a second one connects, asks
// it to show its window, waits for the answer and ends.
//
// A request is the line "show"; the answer is the line "shown", written once
// the window has been brought forward.
#include <QLocalServer>
#include <QObject>
#include <functional>

class CFrontChannel : public QObject {
    Q_OBJECT
public:
    explicit CFrontChannel(QObject* parent = nullptr);
    ~CFrontChannel() override;

    // Listens on `name`, only for this user; a name left by a program that
    // died is removed first (only the holder of the folder calls this).
    // `onShow` runs for every request.
    bool Listen(const QString& name, std::function<void()> onShow);
    QString ServerName() const { return m_server.fullServerName(); }

    // Asks the program listening on `name` to show itself; true once it has
    // answered within `timeoutMs`. The first program may still be starting,
    // so connecting is tried again until the deadline.
    static bool AskToShow(const QString& name, int timeoutMs);

private:
    void OnConnection();

    QLocalServer m_server;
    std::function<void()> m_onShow;
};
