/*
 * Reads SIGINT and SIGTERM from a signalfd instead of a handler: the signals, blocked by
 * BlockStopSignals, wait in the descriptor, and a QSocketNotifier on it calls Drain, which emits
 * Received once per signal read.
 */
#include "platform/SignalWatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void BlockStopSignals() {
    sigset_t set = StopSignals();
    // Threads started later inherit this mask; a signal left unblocked would take its normal
    // action instead of waiting in the signalfd.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    sigset_t set = StopSignals();
    m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::Drain);
}

SignalWatcher::~SignalWatcher() {
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void SignalWatcher::Drain() {
    signalfd_siginfo info{};
    while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        emit Received(static_cast<int>(info.ssi_signo));
}

} // namespace platform
