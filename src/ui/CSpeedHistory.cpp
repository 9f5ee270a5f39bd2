#include "ui/CSpeedHistory.h"

#include <algorithm>

void CSpeedHistory::Add(std::uint32_t nowMs, int downKBs, int upKBs) {
    const std::uint32_t second = nowMs / 1000;
    const Sample sample{std::max(downKBs, 0), std::max(upKBs, 0)};
    if (m_any && second == m_lastSecond) {
        m_samples.back() = sample;
        return;
    }
    // Seconds without a sample (at most the whole span) take this one's rates;
    // a clock that went back starts a new second.
    std::uint32_t missing = m_any ? second - m_lastSecond - 1 : 0;
    if (m_any && second < m_lastSecond)
        missing = 0;
    missing = std::min<std::uint32_t>(missing, kSeconds);
    for (std::uint32_t i = 0; i < missing; ++i)
        m_samples.push_back(sample);
    m_samples.push_back(sample);
    while (m_samples.size() > kSeconds)
        m_samples.pop_front();
    m_lastSecond = second;
    m_any = true;
}

int CSpeedHistory::Peak() const {
    int peak = 0;
    for (const Sample& s : m_samples)
        peak = std::max({peak, s.downKBs, s.upKBs});
    return peak;
}
