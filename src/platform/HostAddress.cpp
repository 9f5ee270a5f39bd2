/*
 * Turns host names and address texts into the forms the engine uses. ResolveIPv4 lists IPv4
 * addresses either from this machine's interfaces or from a blocking getaddrinfo. ParseIPv6 uses
 * inet_pton plus the interface tables for a zone. The remaining functions handle brackets and
 * ports in host texts; JoinHostPort and SplitHostPort both rely on WithoutBrackets, so "::1"
 * joined with port 80 becomes "[::1]:80" and splits back to "::1".
 */
#include "platform/HostAddress.h"

#include "platform/CodePage.h"

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

// Repeats are kept out of the list by comparing dotted texts, so an address seen through two
// interfaces or records appears once, in first-seen order.
void AddUnique(std::vector<std::string>& list, const in_addr& addr) {
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, text, sizeof text))
        return;
    for (const auto& known : list) {
        if (known == text)
            return;
    }
    list.emplace_back(text);
}

} // namespace

bool ResolveIPv4(const std::string& name, std::vector<std::string>& addresses) {
    addresses.clear();
    if (name.empty()) {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return false;
        for (ifaddrs* it = list; it; it = it->ifa_next) {
            if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET)
                AddUnique(addresses, reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr);
        }
        freeifaddrs(list);
        return true;
    }
    auto native = Cp932ToUtf8(name);
    if (!native)
        return false;
    addrinfo hints{};
    // Restricting the lookup to IPv4 stream sockets keeps getaddrinfo from returning each address
    // once per socket type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(native->c_str(), nullptr, &hints, &result) != 0)
        return false;
    for (addrinfo* it = result; it; it = it->ai_next)
        AddUnique(addresses, reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr);
    freeaddrinfo(result);
    return true;
}

bool IsIPv6Literal(const std::string& host) {
    IPv6Address address;
    return ParseIPv6(host, address);
}

bool ParseIPv6(const std::string& text, IPv6Address& address) {
    address = {};
    const std::size_t percent = text.find('%');
    // The zone after '%' is cut off first, since inet_pton accepts only the bare address.
    const std::string bare = text.substr(0, percent);
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, bare.c_str(), &parsed) != 1)
        return false;
    std::memcpy(address.bytes, &parsed, sizeof address.bytes);
    if (percent == std::string::npos)
        return true;
    const std::string zone = text.substr(percent + 1);
    // A zone must fit an interface name buffer together with its NUL.
    if (zone.empty() || zone.size() >= IF_NAMESIZE)
        return false;
    // An all-digit zone is an interface index and is accepted only when this machine has an
    // interface with that index; e.g. "fe80::1%2" gives scope 2.
    if (zone.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long index = std::stoul(zone);
        char name[IF_NAMESIZE] = {};
        if (index == 0 || index > UINT_MAX || !::if_indextoname(static_cast<unsigned>(index), name))
            return false;
        address.scope = static_cast<unsigned>(index);
        return true;
    }
    // if_nametoindex answers 0 for an unknown name, and that fails the parse.
    address.scope = ::if_nametoindex(zone.c_str());
    return address.scope != 0;
}

bool IsContainerOrTunnelInterface(const std::string& name) {
    for (const char* prefix : {"docker", "veth", "br-", "virbr", "tun", "tap", "wg"}) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

std::string WithoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

std::string JoinHostPort(const std::string& host, int port) {
    const std::string bare = WithoutBrackets(host);
    if (bare.find(':') != std::string::npos)
        return "[" + bare + "]:" + std::to_string(port);
    return bare + ":" + std::to_string(port);
}

bool SplitHostPort(const std::string& text, std::string& host, std::string& portText) {
    portText.clear();
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string::npos) {
            // "[::1]:80" gives host "::1" and port "80"; "[::1]" alone gives host "::1" and false.
            host = text.substr(1, close - 1);
            if (close + 1 < text.size() && text[close + 1] == ':') {
                portText = text.substr(close + 2);
                return true;
            }
            if (close + 1 == text.size())
                return false;
        }
    }
    // A text without a leading bracket, or with one that is never closed, is split at the ':'
    // found here: "a:b:80" gives host "a:b" and port "80".
    const std::size_t colon = FindLastChar(text, ':');
    if (colon == std::string::npos) {
        host = text;
        return false;
    }
    host = WithoutBrackets(text.substr(0, colon));
    portText = text.substr(colon + 1);
    return true;
}

} // namespace platform
