#include "platform/HostAddress.h"

#include "platform/CodePage.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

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

} // namespace platform
