#pragma once
// Keeps the node's listening port forwarded by the home gateway while the
// node listens: maps it (UPnP IGD, else NAT-PMP), renews the mapping at half
// its lease, checks every few minutes that the gateway still holds it and
// maps again when it forgot (it restarted, an address changed), and removes
// it when listening stops, when the port changes, when mapping is turned off
// and when the node ends.
//
// Every call to a gateway blocks for up to a few seconds, so they all run on
// the mapper's own worker thread, one after another; the engine thread only
// posts work to it and takes its reports from the event loop. The schedule
// (renewal, checks, a retry after a failure) follows the node's timers, so
// tests drive it with the manual clock.
#include "reach/PortMapping.h"

#include "platform/EngineMailbox.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Timer;
class TimerFactory;
} // namespace platform

namespace reach {

class CPortMapper {
public:
    // The lease asked for; NAT-PMP gateways may grant less.
    static constexpr std::uint32_t kLeaseSeconds = 3600;
    // How often the gateway is asked whether it still holds the mapping.
    static constexpr std::uint32_t kCheckMs = 5 * 60 * 1000;
    // How long after a failure the gateway is sought again.
    static constexpr std::uint32_t kRetryMs = 10 * 60 * 1000;
    // How long the node's end waits for the mapping's removal.
    static constexpr int kStopWaitMs = 5000;

    CPortMapper(platform::TimerFactory& timers, GatewayPlace place);
    // Stop().
    ~CPortMapper();
    CPortMapper(const CPortMapper&) = delete;
    CPortMapper& operator=(const CPortMapper&) = delete;

    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }
    // The port the node listens on; 0 while it does not, or in port-0 mode.
    void SetListeningPort(int port);
    const MappingState& State() const { return m_state; }

    // Called on the engine thread whenever the state changes.
    std::function<void(const MappingState& before, const MappingState& now)> onChanged;

    // Removes the mapping and waits for it (at most kStopWaitMs), then says
    // so (onChanged, Mapped to Off); the mapper does nothing more after.
    void Stop();

private:
    struct Worker;
    void Reconsider();
    void Arrived(const MappingState& state, std::uint32_t leaseSeconds);

    bool m_enabled = true;
    int m_listeningPort = 0;
    int m_postedPort = 0; // the port last asked of the worker
    bool m_stopped = false;
    MappingState m_state;
    platform::EngineMailbox m_mailbox; // the worker's reports die with the mapper
    std::shared_ptr<Worker> m_worker;
    std::unique_ptr<platform::Timer> m_renewTimer;
    std::unique_ptr<platform::Timer> m_checkTimer;
    std::unique_ptr<platform::Timer> m_retryTimer;
};

} // namespace reach
