#pragma once
// A gateway that forwards a port: the calls the mapper makes, each of which
// blocks until the gateway answers or gives up (a few seconds at most), so
// they run on the mapper's worker thread only. UpnpGateway and NatPmpGateway
// speak through Debian's libminiupnpc and libnatpmp. What a gateway answers
// is checked here: addresses must be numeric addresses, ports 1 to 65535.
#include "reach/PortMapping.h"

#include <cstdint>
#include <memory>
#include <string>

namespace reach {

struct MapAnswer {
    bool ok = false;
    MappingFailure failure = MappingFailure::None; // when !ok
    std::string detail;                            // when refused
    std::string externalAddress;
    int externalPort = 0;
    std::uint32_t leaseSeconds = 0; // 0: until removed
    bool notConnected = false;      // the gateway says it is not connected
};

class GatewayClient {
public:
    virtual ~GatewayClient() = default;
    virtual MappingMethod Method() const = 0;
    // Forwards TCP `externalPort` to `internalPort` of this machine for
    // `leaseSeconds`; where that outside port is taken, the one the gateway
    // offers. Asking again for a mapping it holds renews it.
    virtual MapAnswer Map(int internalPort, int externalPort, std::uint32_t leaseSeconds) = 0;
    // False when the gateway no longer forwards `mapped` here (it restarted,
    // its outside address or this machine's changed, it dropped the entry).
    virtual bool StillMapped(const MappingState& mapped) = 0;
    virtual void Unmap(int internalPort, int externalPort) = 0;
};

// The gateway at `place`, or null when none answered.
std::unique_ptr<GatewayClient> FindGateway(const GatewayPlace& place);

// "NNN Name" for a UPnP error code (libminiupnpc's own names).
std::string UpnpErrorText(int code);
// A port a gateway wrote as text: 1 to 65535, or 0.
int ParsePort(const char* text);

} // namespace reach
