#pragma once
// The total download and upload rates of the node over the last ten minutes,
// one sample a second, as the status bar shows them. A sample is taken at
// the engine clock's time (platform::timeGetTime, which tests replace), so
// seconds in which no sample came (the window was busy, the clock jumped)
// repeat the rate that followed them, and a sample within the same second
// replaces the one before.
#include <cstdint>
#include <deque>

class CSpeedHistory {
public:
    static constexpr std::size_t kSeconds = 600;

    struct Sample {
        int downKBs = 0; // kB/s (bytes per millisecond), as the status bar shows
        int upKBs = 0;
    };

    // The totals at `nowMs` of the engine clock.
    void Add(std::uint32_t nowMs, int downKBs, int upKBs);
    // Oldest first, at most kSeconds.
    const std::deque<Sample>& Samples() const { return m_samples; }
    // The largest rate of either direction in the samples, 0 when none.
    int Peak() const;

private:
    std::deque<Sample> m_samples;
    std::uint32_t m_lastSecond = 0;
    bool m_any = false;
};
