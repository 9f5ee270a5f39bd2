#pragma once
// A UPnP Internet Gateway Device (WANIPConnection or WANPPPConnection),
// through libminiupnpc.
#include "reach/GatewayClient.h"

#include <memory>
#include <string>

namespace reach {

class UpnpGateway final : public GatewayClient {
public:
    // The first valid gateway answering SSDP within `waitMs`; one that says
    // it is not connected is taken too. Null when none answered.
    static std::unique_ptr<UpnpGateway> Discover(int waitMs);
    // The gateway whose root description is at `url` (no discovery).
    static std::unique_ptr<UpnpGateway> FromUrl(const std::string& url);
    ~UpnpGateway() override;
    UpnpGateway(const UpnpGateway&) = delete;
    UpnpGateway& operator=(const UpnpGateway&) = delete;

    MappingMethod Method() const override { return MappingMethod::Upnp; }
    MapAnswer Map(int internalPort, int externalPort, std::uint32_t leaseSeconds) override;
    bool StillMapped(const MappingState& mapped) override;
    void Unmap(int internalPort, int externalPort) override;

private:
    struct Library; // the library's structures
    UpnpGateway();
    std::unique_ptr<Library> m_lib;
    std::string m_lanAddress; // this machine's address towards the gateway
    bool m_connected = true;
};

} // namespace reach
