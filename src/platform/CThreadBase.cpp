/*
 * Runs one worker thread at a time: StartThread joins any earlier run and starts Run on a new
 * thread, which sets a done mark under the mutex when Run returns; WaitThread waits on that mark,
 * with or without a limit, before joining.
 */
#include "platform/CThreadBase.h"

#include "platform/Clock.h"

#include <chrono>
#include <system_error>

void CThreadBase::EndThread() {
    if (m_thread.joinable())
        m_thread.join();
}

bool CThreadBase::StartThread(int arg) {
    EndThread();
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the thread exists, so a WaitThread that follows at once finds it still
        // running.
        m_done = false;
    }
    try {
        m_thread = std::thread([this, arg] {
            platform::LowerThreadPriority();
            Run(arg);
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(m_mutex);
        m_done = true;
        return false;
    }
    return true;
}

bool CThreadBase::WaitThread(int ms) {
    if (!m_thread.joinable())
        return true;
    {
        std::unique_lock lock(m_mutex);
        if (ms < 0)
            m_ended.wait(lock, [this] { return m_done; });
        else if (!m_ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
            return false;
    }
    m_thread.join();
    return true;
}
