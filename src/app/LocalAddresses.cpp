/*
 * Gathers the addresses this machine offers to others, unless a source set through
 * SetLocalAddressSource replaces the machine's interfaces. Without one, interfaces that are down,
 * not running or named as container or tunnel interfaces are skipped. Every IPv4 address comes
 * first, then the global IPv6 addresses that are not unique-local, and loopback addresses are
 * returned only when neither kind was found.
 */
#include "app/LocalAddresses.h"

#include "platform/HostAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QString>

namespace {

// A single function-local static shared by the setter and LocalAddresses; it stays empty until a
// source is set.
std::function<std::vector<LocalAddress>()>& Source() {
    static std::function<std::vector<LocalAddress>()> source;
    return source;
}

} // namespace

void SetLocalAddressSource(std::function<std::vector<LocalAddress>()> source) {
    Source() = std::move(source);
}

std::vector<LocalAddress> LocalAddresses() {
    if (Source())
        return Source()();
    std::vector<LocalAddress> v4;
    std::vector<LocalAddress> v6;
    std::vector<LocalAddress> loopback;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            platform::IsContainerOrTunnelInterface(nic.name().toStdString()))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            const std::string text = ip.toString().toStdString();
            if (ip.isLoopback())
                loopback.push_back({text, LocalAddress::Kind::Loopback});
            else if (ip.protocol() == QAbstractSocket::IPv4Protocol)
                v4.push_back({text, LocalAddress::Kind::LocalNetwork});
            else if (ip.protocol() == QAbstractSocket::IPv6Protocol && ip.isGlobal() &&
                     !ip.isUniqueLocalUnicast())
                v6.push_back({text, LocalAddress::Kind::GlobalIPv6});
        }
    }
    // Appending keeps every IPv4 address ahead of every IPv6 one, whatever order the interfaces
    // came in.
    v4.insert(v4.end(), v6.begin(), v6.end());
    if (v4.empty())
        v4 = loopback;
    return v4;
}
