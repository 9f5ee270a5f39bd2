#pragma once
// Drives nodes through transfers in a test: it runs the event loop and moves
// the engine clock forward, so the waits of the exchange (1 s and 3 s) pass in
// moments and the nodes' timers (manual ones) run as that time passes.
#include "manage/CNode.h"
#include "platform/Clock.h"

#include <cstdint>
#include <functional>

class TransferDriver {
public:
    // The engine clock runs at most this many times faster than real time.
    static constexpr std::uint32_t kMaxSpeedUp = 10;

    // `stepMs` of engine time pass per round, `budgetMs` in all: once that
    // much has passed the engine clock stands still, and only what needs no
    // engine time (no tick, no held-back message, no drain) goes on.
    explicit TransferDriver(std::uint32_t stepMs = 100, std::uint32_t budgetMs = UINT32_MAX);

    // Rounds until `done` holds or `realTimeoutMs` of real time passed.
    bool RunUntil(const std::function<bool()>& done, int realTimeoutMs = 60000);
    platform::ManualClock& Clock() { return m_clock; }
    // Engine time moved on by RunUntil so far.
    std::uint32_t Spent() const { return m_spent; }

private:
    platform::ManualClock m_clock;
    std::uint32_t m_stepMs;
    std::uint32_t m_budgetMs;
    std::uint32_t m_spent = 0;
};

// Shares `folder` on `node` and rebuilds its list file.
void ShareFolder(CNode& node, const std::string& folder);
// Bytes of a test file: `size` bytes, different for each `seed`.
std::string TestBytes(std::size_t size, unsigned seed);
