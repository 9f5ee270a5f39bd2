#pragma once
// The local channel between two desktop programs started on one data folder.
// The first one, which holds the folder, listens; a second one connects, asks
// it to show its window, waits for the answer and ends.
//
// A request is the line "show", or "open " and a link someone asked the
// program to open (its UTF-8 text percent-encoded, so the line holds no line
// break); the answer is the line "shown", written once the window has been
// brought forward. The link is outside input: the window checks it
// (InvitationLink::Parse) before it shows anything of it.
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
    // `onLink` runs for every "open" request, with the link's text, instead
    // of `onShow` (it brings the window forward itself).
    void SetOnLink(std::function<void(const QString& link)> onLink) {
        m_onLink = std::move(onLink);
    }

    // Asks the program listening on `name` to show itself; true once it has
    // answered within `timeoutMs`. The first program may still be starting,
    // so connecting is tried again until the deadline.
    static bool AskToShow(const QString& name, int timeoutMs);
    // The same, handing over `link` for the first program to open. A text
    // longer than kMaxLinkBytes (as UTF-8, blanks around it left out) is cut
    // there: no link is that long, and the first program says it is bad.
    static bool AskToOpen(const QString& name, const QString& link, int timeoutMs);
    static constexpr int kMaxLinkBytes = 8192;

private:
    void OnConnection();
    static bool Ask(const QString& name, const QByteArray& request, int timeoutMs);

    QLocalServer m_server;
    std::function<void()> m_onShow;
    std::function<void(const QString& link)> m_onLink;
};
