#pragma once
// Hands work from a worker thread to the engine thread. Post may be called
// from any thread; the posted functions run on the thread that built the
// mailbox, from its event loop, in the order they were posted. Destroying the
// mailbox drops what has not run yet. (A mutex and an eventfd rather than Qt's
// cross-thread events, so the hand-off is plain to race checkers.)
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace platform {

class EngineMailbox {
public:
    EngineMailbox();
    ~EngineMailbox();
    EngineMailbox(const EngineMailbox&) = delete;
    EngineMailbox& operator=(const EngineMailbox&) = delete;

    void Post(std::function<void()> work);

private:
    void RunPosted();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
};

} // namespace platform
