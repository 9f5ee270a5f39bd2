/*
 * Chooses the gateway client for a configured place. A given UPnP URL or NAT-PMP address is tried
 * alone, while discovery tries UPnP first and falls back to NAT-PMP.
 */
#include "reach/GatewayClient.h"

#include "reach/NatPmpGateway.h"
#include "reach/UpnpGateway.h"

namespace reach {

std::unique_ptr<GatewayClient> FindGateway(const GatewayPlace& place) {
    switch (place.kind) {
    case GatewayPlace::Kind::None:
        return nullptr;
    case GatewayPlace::Kind::UpnpUrl:
        return UpnpGateway::FromUrl(place.where);
    case GatewayPlace::Kind::NatPmpAddress:
        return NatPmpGateway::Find(place.where, place.natPmpWaitMs);
    case GatewayPlace::Kind::Discover:
        break;
    }
    if (auto upnp = UpnpGateway::Discover(place.discoverMs))
        return upnp;
    // An empty address makes NatPmpGateway::Find use no forced address; null when no gateway
    // answers.
    return NatPmpGateway::Find("", place.natPmpWaitMs);
}

} // namespace reach
