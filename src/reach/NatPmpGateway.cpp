#include "reach/NatPmpGateway.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>

#include <array>
#include <functional>
#include <sys/socket.h>

namespace reach {

namespace {
// libnatpmp's errors for the result codes a gateway sends (-50 - code).
std::string NatPmpErrorText(int error) {
    switch (error) {
    case NATPMP_ERR_UNSUPPORTEDVERSION:
        return "1 unsupported version";
    case NATPMP_ERR_NOTAUTHORIZED:
        return "2 not authorized";
    case NATPMP_ERR_NETWORKFAILURE:
        return "3 network failure";
    case NATPMP_ERR_OUTOFRESOURCES:
        return "4 out of resources";
    case NATPMP_ERR_UNSUPPORTEDOPCODE:
        return "5 unsupported opcode";
    default:
        return "error " + std::to_string(error);
    }
}
// An answer about the TCP mapping of `internalPort`.
bool IsMappingOf(const natpmpresp_t& r, int internalPort) {
    return r.type == NATPMP_RESPTYPE_TCPPORTMAPPING &&
           r.pnu.newportmapping.privateport == internalPort;
}
// A result code the gateway sent (rather than no answer at all).
bool IsGatewayRefusal(int error) {
    return error <= NATPMP_ERR_UNDEFINEDERROR && error > NATPMP_TRYAGAIN;
}
} // namespace

struct NatPmpGateway::Library {
    natpmp_t natpmp{};
    bool open = false;
    ~Library() {
        if (open)
            closenatpmp(&natpmp);
    }
    // Drops every datagram waiting on the socket: answers to earlier
    // requests that came late or twice.
    void DropWaiting() const {
        char buffer[64];
        while (::recv(natpmp.s, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
        }
    }
    // Sends a request with `send` and waits for its answer, resending as
    // libnatpmp schedules, for at most `waitMs`. A gateway answers each
    // sending of a request, so an answer may come twice, or come for a
    // request sent before: one that `fits` not (another kind, another port)
    // is passed over and the request sent again, never taken for this one's.
    // 0 with `response` set, or an error.
    int Ask(const std::function<int()>& send, const std::function<bool(const natpmpresp_t&)>& fits,
            natpmpresp_t& response, int waitMs) {
        DropWaiting();
        if (send() < 0)
            return NATPMP_ERR_SENDERR;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        int result = NATPMP_TRYAGAIN;
        while (result == NATPMP_TRYAGAIN) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            timeval retry{};
            getnatpmprequesttimeout(&natpmp, &retry);
            long wait = retry.tv_sec * 1000 + retry.tv_usec / 1000;
            wait = std::max(1L, std::min<long>(wait, static_cast<long>(left)));
            pollfd fd{natpmp.s, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(wait));
            result = readnatpmpresponseorretry(&natpmp, &response);
            if (result == 0 && !fits(response)) {
                if (send() < 0)
                    return NATPMP_ERR_SENDERR;
                result = NATPMP_TRYAGAIN;
            }
        }
        return result;
    }
};

NatPmpGateway::NatPmpGateway(int waitMs) : m_lib(std::make_unique<Library>()), m_waitMs(waitMs) {}
NatPmpGateway::~NatPmpGateway() = default;

std::unique_ptr<NatPmpGateway> NatPmpGateway::Find(const std::string& address, int waitMs) {
    std::unique_ptr<NatPmpGateway> gateway(new NatPmpGateway(waitMs));
    in_addr forced{};
    const bool force = !address.empty();
    if (force && inet_pton(AF_INET, address.c_str(), &forced) != 1)
        return nullptr;
    if (initnatpmp(&gateway->m_lib->natpmp, force ? 1 : 0, forced.s_addr) < 0)
        return nullptr;
    gateway->m_lib->open = true;
    if (!gateway->AskAddress(nullptr))
        return nullptr;
    return gateway;
}

bool NatPmpGateway::AskAddress(bool* restarted) {
    natpmpresp_t response{};
    const int result =
        m_lib->Ask([this] { return sendpublicaddressrequest(&m_lib->natpmp); },
                   [](const natpmpresp_t& r) { return r.type == NATPMP_RESPTYPE_PUBLICADDRESS; },
                   response, m_waitMs);
    if (result != 0)
        return false;
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text.data(), text.size()) == nullptr)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (restarted != nullptr) {
        // A gateway's epoch grows with its clock; one well behind what the
        // time passed makes it restarted (and forgot its mappings).
        const auto passed =
            std::chrono::duration_cast<std::chrono::seconds>(now - m_epochAt).count();
        const auto expected = static_cast<long long>(m_epoch) + passed * 7 / 8 - 2;
        *restarted = static_cast<long long>(response.epoch) < expected;
    }
    m_address = text.data();
    m_epoch = response.epoch;
    m_epochAt = now;
    return true;
}

MapAnswer NatPmpGateway::Map(int internalPort, int externalPort, std::uint32_t leaseSeconds) {
    MapAnswer answer;
    natpmpresp_t response{};
    int result = m_lib->Ask(
        [&] {
            return sendnewportmappingrequest(
                &m_lib->natpmp, NATPMP_PROTOCOL_TCP, static_cast<std::uint16_t>(internalPort),
                static_cast<std::uint16_t>(externalPort), leaseSeconds);
        },
        [&](const natpmpresp_t& r) { return IsMappingOf(r, internalPort); }, response, m_waitMs);
    if (result == 0 && (response.type != NATPMP_RESPTYPE_TCPPORTMAPPING ||
                        response.pnu.newportmapping.privateport != internalPort ||
                        response.pnu.newportmapping.mappedpublicport == 0 ||
                        response.pnu.newportmapping.lifetime == 0))
        result = NATPMP_ERR_UNDEFINEDERROR - 100; // an answer that is no mapping
    if (result != 0) {
        answer.failure = IsGatewayRefusal(result) || result == NATPMP_ERR_UNDEFINEDERROR - 100
                             ? MappingFailure::Refused
                             : MappingFailure::NoGateway;
        answer.detail = result == NATPMP_ERR_UNDEFINEDERROR - 100 ? "an answer that is no mapping"
                                                                  : NatPmpErrorText(result);
        return answer;
    }
    answer.ok = true;
    answer.externalAddress = m_address;
    answer.externalPort = response.pnu.newportmapping.mappedpublicport;
    answer.leaseSeconds = response.pnu.newportmapping.lifetime;
    return answer;
}

bool NatPmpGateway::StillMapped(const MappingState& mapped) {
    bool restarted = false;
    return AskAddress(&restarted) && !restarted && m_address == mapped.externalAddress;
}

void NatPmpGateway::Unmap(int internalPort, int /*externalPort*/) {
    // A lifetime of 0 removes the mapping of that inside port.
    natpmpresp_t response{};
    m_lib->Ask(
        [&] {
            return sendnewportmappingrequest(&m_lib->natpmp, NATPMP_PROTOCOL_TCP,
                                             static_cast<std::uint16_t>(internalPort), 0, 0);
        },
        [&](const natpmpresp_t& r) { return IsMappingOf(r, internalPort); }, response, m_waitMs);
}

} // namespace reach
