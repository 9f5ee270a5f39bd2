#pragma once
// A NAT-PMP gateway, through libnatpmp. Its answers carry the seconds since
// it started (the epoch): an epoch that went back means it restarted and
// forgot every mapping.
#include "reach/GatewayClient.h"

#include <chrono>
#include <memory>
#include <string>

namespace reach {

class NatPmpGateway final : public GatewayClient {
public:
    // The gateway at `address` (IPv4), or, when empty, the one of the default
    // route; null when it gave no outside address within `waitMs`.
    static std::unique_ptr<NatPmpGateway> Find(const std::string& address, int waitMs);
    ~NatPmpGateway() override;
    NatPmpGateway(const NatPmpGateway&) = delete;
    NatPmpGateway& operator=(const NatPmpGateway&) = delete;

    MappingMethod Method() const override { return MappingMethod::NatPmp; }
    MapAnswer Map(int internalPort, int externalPort, std::uint32_t leaseSeconds) override;
    bool StillMapped(const MappingState& mapped) override;
    void Unmap(int internalPort, int externalPort) override;

private:
    struct Library;
    explicit NatPmpGateway(int waitMs);
    // Asks for the outside address; true with m_address and the epoch kept.
    bool AskAddress(bool* restarted);
    std::unique_ptr<Library> m_lib;
    int m_waitMs;
    std::string m_address;
    std::uint32_t m_epoch = 0;
    std::chrono::steady_clock::time_point m_epochAt;
};

} // namespace reach
