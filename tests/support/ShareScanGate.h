#pragma once
// Holds every background scan of the shared folders on its worker until the
// test lets it go, so a test can look at the node or the window while a scan
// runs. Whatever happens, the worker is let go and the gate removed when the
// gate ends.
#include "app/CShareActions.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class ShareScanGate {
public:
    ShareScanGate() {
        CShareActions::SetShareScanGate([this] {
            std::unique_lock lock(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    ~ShareScanGate() {
        LetGo();
        CShareActions::SetShareScanGate({});
    }
    ShareScanGate(const ShareScanGate&) = delete;
    ShareScanGate& operator=(const ShareScanGate&) = delete;

    // Whether a scan reached the gate within 10 s.
    bool WaitEntered() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    // Lets the held scan, and every later one, go on.
    void LetGo() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};
