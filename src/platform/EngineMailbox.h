#pragma once
// Hands work from a worker thread to the engine thread. Post may be called
// from any thread; the posted functions run on the thread that built the
// mailbox, from its event loop, in the order they were posted. Destroying the
// mailbox drops what has not run yet. (A mutex and an eventfd rather than Qt's
// cross-thread events, so the hand-off is plain to race checkers.)
//
// The eventfd is a descriptor: a mailbox that waits for one piece of work now
// and then (a list being loaded) holds it only while that work may come. It
// is built closed, opened before the worker starts, and closed again once the
// work has run (Close may be called from the posted function itself). Work
// posted while it is closed waits for the next Open.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace platform {

class EngineMailbox {
public:
    enum class Start { Open, Closed };
    explicit EngineMailbox(Start start = Start::Open);
    ~EngineMailbox();
    EngineMailbox(const EngineMailbox&) = delete;
    EngineMailbox& operator=(const EngineMailbox&) = delete;

    void Post(std::function<void()> work);
    // Makes the descriptor when there is none; false when the system gives
    // none. Engine thread.
    bool Open();
    // Lets the descriptor go. Engine thread.
    void Close();
    bool IsOpen() const;

private:
    void RunPosted();

    int m_fd = -1; // guarded by m_mutex
    std::unique_ptr<QSocketNotifier> m_notifier;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
};

} // namespace platform
