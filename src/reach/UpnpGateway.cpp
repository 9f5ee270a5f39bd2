/*
 * Drives a UPnP gateway through miniupnpc. Discover or FromUrl fills the library's URL and service
 * structures, then records this machine's LAN address and whether the gateway says it is
 * connected. Map, StillMapped and Unmap then send TCP mapping commands to that service's control
 * URL. Map falls back from the requested port to one the gateway picks, then to random dynamic
 * ports, and it drops to a lease of 0 when only permanent leases are accepted. Every address the
 * gateway gives passes through CheckedAddress, so only IPv4 text in Qt's own form is stored or
 * compared.
 */
#include "reach/UpnpGateway.h"

#include <QHostAddress>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <array>
#include <cstring>
#include <random>

namespace reach {

namespace {
constexpr const char* kDescription = "Tovrel";
constexpr const char* kProtocol = "TCP";
// UPnP error codes of AddPortMapping that change what is asked next.
constexpr int kConflictInMappingEntry = 718;
constexpr int kOnlyPermanentLeasesSupported = 725;
// Ports tried at random where the gateway offers none of its own.
constexpr int kRandomPortTries = 4;

// A numeric address as the gateway wrote it, or "" when it is not one.
std::string CheckedAddress(const char* text) {
    // The address is returned re-rendered by Qt, so the equality tests in StillMapped compare one
    // form no matter how the gateway spaced or wrote it; IPv6 text is rejected.
    const QHostAddress address(QString::fromLatin1(text));
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return "";
    return address.toString().toStdString();
}
} // namespace

std::string UpnpErrorText(int code) {
    // A null name leaves the bare number, so the detail text is never empty.
    const char* name = strupnperror(code);
    std::string text = std::to_string(code);
    if (name != nullptr)
        text += std::string(" ") + name;
    return text;
}

int ParsePort(const char* text) {
    // Capping the length at five digits keeps port * 10 within int: at most 99999 before the range
    // test. For example, "8080" gives 8080, while "65536", "80a" and "-1" each give 0.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 5)
        return 0;
    int port = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        port = port * 10 + (*c - '0');
    }
    return port >= 1 && port <= 65535 ? port : 0;
}

struct UpnpGateway::Library {
    UPNPUrls urls{};
    IGDdatas data{};
    bool haveUrls = false;
    ~Library() {
        // haveUrls is set only once the library has filled urls, so an object dropped before that
        // frees nothing.
        if (haveUrls)
            FreeUPNPUrls(&urls);
    }
};

UpnpGateway::UpnpGateway() : m_lib(std::make_unique<Library>()) {}
UpnpGateway::~UpnpGateway() = default;

std::unique_ptr<UpnpGateway> UpnpGateway::Discover(int waitMs) {
    int error = 0;
    UPNPDev* devices = upnpDiscover(waitMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (devices == nullptr)
        return nullptr;
    std::unique_ptr<UpnpGateway> gateway(new UpnpGateway());
    std::array<char, 64> lan{};
    const int found = UPNP_GetValidIGD(devices, &gateway->m_lib->urls, &gateway->m_lib->data,
                                       lan.data(), static_cast<int>(lan.size()));
    freeUPNPDevlist(devices);
    // The flag is set before the checks below, so a type-3 device or a failed address check still
    // frees the URLs when the unique_ptr is dropped on return.
    if (found == 1 || found == 2 || found == 3)
        gateway->m_lib->haveUrls = true;
    // 1: connected; 2: a gateway that says it is not connected, asked all
    // the same (behind a carrier's NAT, or an outside address it deems
    // private); 3: a UPnP device that is no gateway.
    if (found != 1 && found != 2)
        return nullptr;
    gateway->m_connected = found == 1;
    gateway->m_lanAddress = CheckedAddress(lan.data());
    // Without a service type no command could be addressed, so such a gateway is as good as none.
    if (gateway->m_lanAddress.empty() || gateway->m_lib->data.first.servicetype[0] == '\0')
        return nullptr;
    return gateway;
}

std::unique_ptr<UpnpGateway> UpnpGateway::FromUrl(const std::string& url) {
    std::unique_ptr<UpnpGateway> gateway(new UpnpGateway());
    std::array<char, 64> lan{};
    if (UPNP_GetIGDFromUrl(url.c_str(), &gateway->m_lib->urls, &gateway->m_lib->data, lan.data(),
                           static_cast<int>(lan.size())) != 1)
        return nullptr;
    gateway->m_lib->haveUrls = true;
    // Only a result of 1 was accepted above, so the connection state is asked separately here.
    gateway->m_connected = UPNPIGD_IsConnected(&gateway->m_lib->urls, &gateway->m_lib->data) == 1;
    gateway->m_lanAddress = CheckedAddress(lan.data());
    if (gateway->m_lanAddress.empty() || gateway->m_lib->data.first.servicetype[0] == '\0')
        return nullptr;
    return gateway;
}

MapAnswer UpnpGateway::Map(int internalPort, int externalPort, std::uint32_t leaseSeconds) {
    const char* control = m_lib->urls.controlURL;
    const char* service = m_lib->data.first.servicetype;
    const std::string internal = std::to_string(internalPort);
    std::string lease = std::to_string(leaseSeconds);
    MapAnswer answer;
    answer.notConnected = !m_connected;

    // lease is captured by reference: once the gateway answers 725, "0" sticks for every later
    // attempt and for the lease returned. For example, a request for 3600 seconds ends with
    // leaseSeconds 0.
    auto add = [&](int port) {
        const std::string external = std::to_string(port);
        int result = UPNP_AddPortMapping(control, service, external.c_str(), internal.c_str(),
                                         m_lanAddress.c_str(), kDescription, kProtocol, nullptr,
                                         lease.c_str());
        if (result == kOnlyPermanentLeasesSupported) {
            lease = "0";
            result = UPNP_AddPortMapping(control, service, external.c_str(), internal.c_str(),
                                         m_lanAddress.c_str(), kDescription, kProtocol, nullptr,
                                         lease.c_str());
        }
        return result;
    };

    int result = add(externalPort);
    int mappedPort = externalPort;
    if (result == kConflictInMappingEntry) {
        // The port is taken: the port the gateway offers (IGD version 2),
        // else a few at random from the dynamic range.
        std::array<char, 16> reserved{};
        const std::string external = std::to_string(externalPort);
        result = UPNP_AddAnyPortMapping(control, service, external.c_str(), internal.c_str(),
                                        m_lanAddress.c_str(), kDescription, kProtocol, nullptr,
                                        lease.c_str(), reserved.data());
        // reserved holds the port the gateway chose. A success whose port does not parse is
        // treated as an answer that is not UPnP.
        mappedPort = result == UPNPCOMMAND_SUCCESS ? ParsePort(reserved.data()) : 0;
        if (result == UPNPCOMMAND_SUCCESS && mappedPort == 0) {
            result = UPNPCOMMAND_INVALID_RESPONSE;
        } else if (result != UPNPCOMMAND_SUCCESS) {
            std::mt19937 random{std::random_device{}()};
            std::uniform_int_distribution<int> dynamic(49152, 65535);
            // The result is seeded with the conflict code so the loop runs at least once. It stops
            // at the first other result: a success, or a different error that is then reported.
            // Four conflicts leave 718 as the refusal.
            result = kConflictInMappingEntry;
            for (int i = 0; i < kRandomPortTries && result == kConflictInMappingEntry; ++i) {
                mappedPort = dynamic(random);
                result = add(mappedPort);
            }
        }
    }
    if (result != UPNPCOMMAND_SUCCESS) {
        // Negative results other than the invalid-response code are the library's own failures to
        // get an answer, so they count as no gateway; UPnP error codes and non-UPnP answers count
        // as refusals.
        answer.failure = result < 0 && result != UPNPCOMMAND_INVALID_RESPONSE
                             ? MappingFailure::NoGateway
                             : MappingFailure::Refused;
        answer.detail = result == UPNPCOMMAND_INVALID_RESPONSE ? "an answer that is not UPnP"
                                                               : UpnpErrorText(result);
        return answer;
    }
    std::array<char, 64> outside{};
    if (UPNP_GetExternalIPAddress(control, service, outside.data()) != UPNPCOMMAND_SUCCESS ||
        (answer.externalAddress = CheckedAddress(outside.data())).empty()) {
        // The entry just added is removed, so a failed answer leaves nothing behind on the
        // gateway.
        Unmap(internalPort, mappedPort);
        answer.failure = MappingFailure::Refused;
        answer.detail = "no valid outside address";
        return answer;
    }
    answer.ok = true;
    answer.externalPort = mappedPort;
    answer.leaseSeconds = static_cast<std::uint32_t>(std::stoul(lease));
    return answer;
}

bool UpnpGateway::StillMapped(const MappingState& mapped) {
    const std::string external = std::to_string(mapped.externalPort);
    std::array<char, 64> client{};
    std::array<char, 16> port{};
    std::array<char, 96> description{};
    std::array<char, 16> enabled{};
    std::array<char, 32> duration{};
    if (UPNP_GetSpecificPortMappingEntry(m_lib->urls.controlURL, m_lib->data.first.servicetype,
                                         external.c_str(), kProtocol, nullptr, client.data(),
                                         port.data(), description.data(), enabled.data(),
                                         duration.data()) != UPNPCOMMAND_SUCCESS)
        return false;
    // The entry must still point at this machine and at the same internal port; another host
    // holding the external port counts as lost.
    if (CheckedAddress(client.data()) != m_lanAddress ||
        ParsePort(port.data()) != mapped.internalPort)
        return false;
    std::array<char, 64> outside{};
    // A changed outside address also makes the recorded endpoint stale, so it reads as not mapped.
    return UPNP_GetExternalIPAddress(m_lib->urls.controlURL, m_lib->data.first.servicetype,
                                     outside.data()) == UPNPCOMMAND_SUCCESS &&
           CheckedAddress(outside.data()) == mapped.externalAddress;
}

void UpnpGateway::Unmap(int /*internalPort*/, int externalPort) {
    const std::string external = std::to_string(externalPort);
    // UPnP identifies an entry by its external port and protocol, so the internal port plays no
    // part; the result is not checked.
    UPNP_DeletePortMapping(m_lib->urls.controlURL, m_lib->data.first.servicetype, external.c_str(),
                           kProtocol, nullptr);
}

} // namespace reach
