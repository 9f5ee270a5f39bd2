#include "platform/LineReader.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// A non-blocking call that would block answers EAGAIN; EWOULDBLOCK is the same code here.
static_assert(EAGAIN == EWOULDBLOCK);

namespace platform {

LineReader::LineReader(int fd) : m_fd(fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { ReadReady(); });
}

LineReader::~LineReader() = default;

void LineReader::ReadReady() {
    char buffer[4096];
    bool ended = false;
    while (true) {
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ended = !(n < 0 && errno == EAGAIN); // the end, or an error that ends it
        break;
    }
    if (ended) {
        m_ended = true;
        m_notifier->setEnabled(false);
    }
    Deliver();
}

void LineReader::Hold(bool held) {
    m_held = held;
    if (!held)
        QTimer::singleShot(0, m_notifier.get(), [this] { Deliver(); });
}

void LineReader::Deliver() {
    std::size_t nl;
    while (!m_held && (nl = m_pending.find('\n')) != std::string::npos) {
        std::string line = m_pending.substr(0, nl);
        m_pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (onLine)
            onLine(line);
    }
    if (m_held || !m_ended || m_endDelivered)
        return;
    if (!m_pending.empty() && onLine) {
        onLine(std::exchange(m_pending, {})); // a last line without its line end
        if (m_held)
            return; // that line holds the rest: the end comes once it is let go
    }
    m_endDelivered = true;
    if (onEnd)
        onEnd();
}

} // namespace platform
