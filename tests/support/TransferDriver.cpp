/*
 * Runs the Qt event loop in short rounds and, after each round, moves a manual engine clock
 * forward by a bounded step, so the engine's timed waits pass in moments of real time. Time moved
 * on is summed in m_spent, which RunUntil never lets pass m_budgetMs. The free helpers share a
 * folder on a node and make seeded pseudo-random file contents.
 */
#include "support/TransferDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

TransferDriver::TransferDriver(std::uint32_t stepMs, std::uint32_t budgetMs)
    : m_stepMs(stepMs), m_budgetMs(budgetMs) {}

bool TransferDriver::RunUntil(const std::function<bool()>& done, int realTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer round;
    round.start();
    while (!done()) {
        // The timeout is checked only after `done` has been tried, so a condition that already
        // holds returns true even with a zero timeout.
        if (timer.elapsed() > realTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
        // At most `stepMs` a round and never more than ten times real time,
        // so a slow machine is not taken for a stalled peer.
        auto realMs = static_cast<std::uint32_t>(round.restart());
        // Example: with stepMs 100 and a round that took 3 ms of real time, step = min(100, 30,
        // budget left) = 30. A round under 1 ms still gives 1. Because the step is capped at
        // `m_budgetMs - m_spent`, m_spent can never pass the budget and the subtraction never
        // wraps; once the budget is used up, every step is 0.
        std::uint32_t step = std::min(
            {m_stepMs, std::max<std::uint32_t>(1, realMs * kMaxSpeedUp), m_budgetMs - m_spent});
        m_spent += step;
        m_clock.Advance(step);
    }
    return true;
}

void ShareFolder(CNode& node, const std::string& folder) {
    CCSVServerFolderList& folders = node.theFileSendList.GetFolderList();
    // The stored list is loaded first so the new folder joins the folders already saved. It is
    // then written back, and the shared list is rebuilt from it.
    folders.Load();
    folders.AddFolder(folder);
    folders.Save();
    node.theSharedFileList.Rebuild(folders);
}

std::string TestBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The generator is xorshift32 (shifts 13, 17, 5), with `seed` mixed into a fixed start. Each
    // byte is the low byte of the state after one step, so equal seeds give equal bytes.
    std::uint32_t x = 2463534242u ^ seed;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}
