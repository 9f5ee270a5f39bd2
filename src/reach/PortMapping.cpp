/*
 * Supplies the text forms and checks behind the mapping state: method names, the failure and
 * endpoint strings that front ends show, the reading of the gateway setting into a GatewayPlace,
 * and the test for addresses the internet cannot reach. Parse returns the default Discover place
 * whenever the text is unreadable, so a bad setting never leaves a half-filled place, and it
 * reports the result through the optional flag.
 */
#include "reach/PortMapping.h"

#include <QHostAddress>
#include <cstdio>
#include <cstdlib>

namespace reach {

const char* MethodName(MappingMethod method) {
    switch (method) {
    case MappingMethod::Upnp:
        return "UPnP";
    case MappingMethod::NatPmp:
        return "NAT-PMP";
    case MappingMethod::None:
        break;
    }
    return "";
}

std::string MappingState::FailureText() const {
    if (phase != MappingPhase::Failed)
        return "";
    if (failure == MappingFailure::Refused)
        return "the gateway refused: " + detail;
    // Any Failed state other than Refused reads this way, including one whose failure is still
    // None.
    return "no gateway answered";
}

std::string MappingState::ExternalEndpoint() const {
    if (phase != MappingPhase::Mapped)
        return "";
    const bool v6 = externalAddress.find(':') != std::string::npos;
    return (v6 ? "[" + externalAddress + "]" : externalAddress) + ":" +
           std::to_string(externalPort);
}

GatewayPlace GatewayPlace::Parse(const std::string& text, bool* ok) {
    GatewayPlace place;
    bool good = true;
    if (text.empty()) {
        // the default
    } else if (text == "none") {
        place.kind = Kind::None;
    } else if (text.rfind("upnp:", 0) == 0 && text.size() > 5) {
        place.kind = Kind::UpnpUrl;
        place.where = text.substr(5);
        good = place.where.rfind("http://", 0) == 0;
    } else if (text.rfind("natpmp:", 0) == 0) {
        place.kind = Kind::NatPmpAddress;
        place.where = text.substr(7);
        const QHostAddress address(QString::fromStdString(place.where));
        // An empty or malformed address makes a null QHostAddress, whose protocol is not IPv4, so
        // "natpmp:" alone is unreadable.
        good = address.protocol() == QAbstractSocket::IPv4Protocol;
    } else {
        good = false;
    }
    // Resetting drops a kind or address set before the check failed, so callers get exactly
    // Discover.
    if (!good)
        place = GatewayPlace{};
    if (ok != nullptr)
        *ok = good;
    return place;
}

GatewayPlace GatewayPlace::FromEnvironment() {
    const char* text = std::getenv("TOVREL_GATEWAY");
    // Unset means Discover with no message; a variable set to the empty string also parses to
    // Discover, as a good value.
    if (text == nullptr)
        return {};
    bool ok = true;
    GatewayPlace place = Parse(text, &ok);
    if (!ok)
        std::fprintf(stderr, "TOVREL_GATEWAY: not none, upnp:<url> or natpmp:<IPv4>; ignored\n");
    return place;
}

bool IsUnroutableAddress(const std::string& text) {
    const QHostAddress address(QString::fromStdString(text));
    if (address.isNull())
        return true;
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
        address.isEqual(QHostAddress::AnyIPv4) || address.isEqual(QHostAddress::AnyIPv6))
        return true;
    // The tests above cover both families; only IPv4 goes on to the table, so any other global
    // IPv6 address counts as routable.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // The 0/8 entry adds the IPv4 "this network" block to the ranges the header lists.
    static const std::pair<const char*, int> kPrivate[] = {{"10.0.0.0", 8},
                                                           {"172.16.0.0", 12},
                                                           {"192.168.0.0", 16},
                                                           {"100.64.0.0", 10},
                                                           {"0.0.0.0", 8}};
    for (const auto& [net, bits] : kPrivate) {
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits))
            return true;
    }
    return false;
}

} // namespace reach
