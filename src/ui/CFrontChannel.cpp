/*
 * Keeps one running instance reachable over a local socket. A server instance listens and answers
 * each one-line request ("show\n", or "open " plus a percent-encoded link) with "shown\n". A
 * second instance uses AskToShow or AskToOpen to connect, send its line and wait for that answer
 * within a time limit. Lines that are malformed or too long make the server drop the connection.
 */
#include "ui/CFrontChannel.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

namespace {

constexpr char kRequest[] = "show\n";
constexpr char kOpenRequest[] = "open ";
constexpr char kAnswer[] = "shown\n";
// The longest request line taken from a connection: "open ", a link of at
// most kMaxLinkBytes bytes with every byte percent-encoded, the line break.
constexpr int kMaxLine = 5 + 3 * CFrontChannel::kMaxLinkBytes + 2;

} // namespace

CFrontChannel::CFrontChannel(QObject* parent) : QObject(parent) {
    connect(&m_server, &QLocalServer::newConnection, this, &CFrontChannel::OnConnection);
}

CFrontChannel::~CFrontChannel() = default;

bool CFrontChannel::Listen(const QString& name, std::function<void()> onShow) {
    m_onShow = std::move(onShow);
    // UserAccessOption limits the socket to the user who runs the program.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(name))
        return true;
    // When the first listen fails, whatever server entry holds the name is removed and the name is
    // tried once more.
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void CFrontChannel::OnConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Part of a line is kept until the rest arrives, unless it already exceeds kMaxLine,
            // in which case the connection is cut.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine)
                    socket->abort();
                return;
            }
            // readLine takes at most kMaxLine - 1 bytes, so an over-long line arrives without its
            // '\n' and is rejected below.
            const QByteArray line = socket->readLine(kMaxLine);
            if (line.startsWith(kOpenRequest) && line.endsWith('\n')) {
                const QByteArray encoded =
                    line.mid(static_cast<qsizetype>(sizeof kOpenRequest - 1)).chopped(1);
                const QString link = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
                // A link handler takes precedence; without one, an open request only brings the
                // window forward.
                if (m_onLink)
                    m_onLink(link);
                else if (m_onShow)
                    m_onShow();
            } else if (line == kRequest) {
                if (m_onShow)
                    m_onShow();
            } else {
                socket->abort();
                return;
            }
            // Each accepted request gets "shown\n" and then the connection is closed; the
            // disconnected signal deletes the socket.
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

bool CFrontChannel::AskToShow(const QString& name, int timeoutMs) {
    return Ask(name, QByteArray(kRequest), timeoutMs);
}

bool CFrontChannel::AskToOpen(const QString& name, const QString& link, int timeoutMs) {
    QByteArray text = link.trimmed().toUtf8();
    // The link is cut to kMaxLinkBytes before encoding, so even a fully encoded link stays within
    // the server's kMaxLine.
    if (text.size() > kMaxLinkBytes)
        text.truncate(kMaxLinkBytes);
    return Ask(name, kOpenRequest + text.toPercentEncoding() + '\n', timeoutMs);
}

bool CFrontChannel::Ask(const QString& name, const QByteArray& request, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // A server that is not yet listening is retried every 50 ms until the deadline.
    while (true) {
        socket.connectToServer(name);
        if (socket.waitForConnected(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray answer;
    // The loop reads until a line break arrives, the deadline passes or the wait fails; success
    // needs the reply to begin with "shown\n".
    while (!answer.contains('\n')) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(
                                         std::max<qint64>(deadline.remainingTime(), 1))))
            break;
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer.startsWith(kAnswer);
}
