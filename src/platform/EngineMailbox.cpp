/*
 * Posting appends to a locked queue and bumps an eventfd counter; the Qt notifier on that
 * descriptor wakes the engine thread's event loop, which reads the counter back to zero, takes the
 * whole queue under the lock and runs it outside.
 */
#include "platform/EngineMailbox.h"

#include <QSocketNotifier>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

namespace {

void Wake(int fd) {
    std::uint64_t one = 1;
    // A failed write is left alone: a counter that cannot grow is already nonzero, so the
    // descriptor stays readable.
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

} // namespace

EngineMailbox::EngineMailbox(Start start) {
    if (start == Start::Open)
        Open();
}

EngineMailbox::~EngineMailbox() {
    Close();
}

bool EngineMailbox::Open() {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        return true;
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { RunPosted(); });
    } else {
        // A reopened mailbox keeps its notifier and its single connection, pointing it at the new
        // descriptor.
        m_notifier->setSocket(fd);
    }
    m_notifier->setEnabled(true);
    m_fd = fd;
    if (!m_posted.empty())
        Wake(fd); // work that came while closed
    return true;
}

void EngineMailbox::Close() {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return;
    m_notifier->setEnabled(false); // off before its descriptor goes
    ::close(m_fd);
    m_fd = -1;
}

bool EngineMailbox::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

void EngineMailbox::Post(std::function<void()> work) {
    // The wake-up is written under the lock, so the descriptor cannot be
    // closed (and its number given to another file) in between.
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(work));
    if (m_fd >= 0)
        Wake(m_fd);
}

void EngineMailbox::RunPosted() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(m_fd, &count, sizeof count);
        ready.swap(m_posted);
    }
    // Running outside the lock lets work call Post or Close without deadlocking on the mutex; work
    // posted meanwhile wakes the next round.
    for (auto& work : ready)
        work();
}

} // namespace platform
