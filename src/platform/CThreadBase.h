#pragma once
// Owner of one worker thread at a time (a sending loop, a list being loaded),
// used as a further base class. Workers run below the engine thread's
// priority. All calls come from the engine thread.
#include <condition_variable>
#include <mutex>
#include <thread>

class CThreadBase {
public:
    CThreadBase() = default;
    // Derived classes must call EndThread() in their own destructor, before
    // the members that Run uses are gone; this one only makes sure.
    virtual ~CThreadBase() { EndThread(); }
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // Waits until the running thread (if any) has ended.
    void EndThread();
    // Ends a previous run, then runs Run(arg) on a new thread. False when the
    // thread could not be created (nothing runs then).
    bool StartThread(int arg);
    // True when no thread is held or it ended within `ms` (negative: no
    // limit); the ended thread is then released. False leaves it running.
    bool WaitThread(int ms);
    bool HasThread() const { return m_thread.joinable(); }

protected:
    virtual void Run(int arg) = 0;

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = true;
};
