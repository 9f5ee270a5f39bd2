#pragma once
// What the node knows of its port mapping: whether the gateway forwards the
// listening port, at which outside address and port, by which method, or why
// not. The mapper (CPortMapper) keeps it; front ends show it.
#include <cstdint>
#include <string>

namespace reach {

enum class MappingMethod { None, Upnp, NatPmp };

// "UPnP", "NAT-PMP", or "" for none.
const char* MethodName(MappingMethod method);

enum class MappingPhase {
    Off,     // nothing to map: not listening, port-0 mode, or turned off
    Seeking, // asking the gateway
    Mapped,  // the gateway forwards externalAddress:externalPort to the node
    Failed,  // no gateway answered, or it refused (see failure)
};

enum class MappingFailure {
    None,
    NoGateway, // "no gateway answered"
    Refused,   // "the gateway refused: <detail>"
};

struct MappingState {
    MappingPhase phase = MappingPhase::Off;
    MappingMethod method = MappingMethod::None;
    int internalPort = 0;
    std::string externalAddress; // numeric, checked
    int externalPort = 0;
    // The gateway says it is not connected, or the outside address it
    // reports is private or reserved (a carrier's NAT): the mapped port may
    // not be reachable from the internet.
    bool mayBeUnreachable = false;
    MappingFailure failure = MappingFailure::None;
    std::string detail; // the gateway's own words for a refusal

    bool operator==(const MappingState&) const = default;

    // "no gateway answered", "the gateway refused: ..." ("" unless Failed).
    std::string FailureText() const;
    // "203.0.113.7:40100" (IPv6 in brackets), "" unless Mapped.
    std::string ExternalEndpoint() const;
};

// Where the mapper looks for its gateway. By default it looks for a UPnP
// gateway on the local network (SSDP), then for a NAT-PMP one at the default
// route's gateway. The environment variable TOVREL_GATEWAY names one instead:
//   none                 look for none (the mapping fails at once)
//   upnp:<url>           the UPnP gateway's root description at <url>
//   natpmp:<IPv4>        a NAT-PMP gateway at that address (port 5351)
struct GatewayPlace {
    enum class Kind { Discover, None, UpnpUrl, NatPmpAddress };
    Kind kind = Kind::Discover;
    std::string where;       // the URL or the address
    int discoverMs = 2000;   // SSDP answers waited for
    int natPmpWaitMs = 2500; // a NAT-PMP answer waited for

    // Parses TOVREL_GATEWAY; unset or unreadable: Discover (an unreadable
    // value is reported on stderr once).
    static GatewayPlace FromEnvironment();
    static GatewayPlace Parse(const std::string& text, bool* ok = nullptr);
};

// True for an IPv4 or IPv6 address that the internet cannot reach: private
// (10/8, 172.16/12, 192.168/16), shared (100.64/10), loopback, link-local,
// unspecified, unique-local IPv6.
bool IsUnroutableAddress(const std::string& address);

} // namespace reach
