#pragma once
// What the network's DNS-SD responder says about the nodes nearby, and the
// checks it passes before anything of it is shown. A node announces itself
// as a service of type "_tovrel._tcp": its instance name is the nickname,
// its port the node's port, and its TXT record holds "nick=" (the nickname
// in UTF-8, as the instance name may have been made unique) and "version="
// (the protocol version). Everything here came from other machines of the
// network and is checked as such: sizes are bounded, names are UTF-8 without
// control characters, ports are 1 to 65535.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nearby {

inline constexpr const char* kServiceType = "_tovrel._tcp";
// One mDNS answer fits a link's MTU (about 1.4 KB at 1500): a TXT record
// longer than that is not one a node sent.
inline constexpr std::size_t kMaxTxtBytes = 1300;
inline constexpr std::size_t kMaxTxtStrings = 16;
// An instance name is one DNS label; a nickname no longer than that.
inline constexpr std::size_t kMaxNameBytes = 63;

// One address a service was resolved to.
struct Address {
    std::string text; // "10.88.0.1", "2001:db8::7", "fe80::1" (no interface)
    bool ipv6 = false;
    std::string interfaceName; // this machine's interface it was seen on
};

// One resolution of a service, as the responder gave it.
struct Resolved {
    std::string name; // the instance name
    Address address;
    int port = 0;
    std::vector<std::string> txt; // "key=value", as many as were read
    std::size_t txtBytes = 0;     // the whole record's size, all of it counted
    std::size_t txtStrings = 0;   // how many strings it held, all of them counted
};

enum class Refusal {
    None,
    BadName,          // empty, too long, not UTF-8, control characters
    BadPort,          // 0 or above 65535
    BadAddress,       // not an address of the family it claims
    TxtTooLarge,      // more than kMaxTxtBytes or kMaxTxtStrings
    ControlCharacter, // in the nickname
    BadNickname,      // not UTF-8, or too long
};

struct Checked {
    Refusal refusal = Refusal::None;
    std::string nickname; // UTF-8: "nick=" or else the instance name
    std::string version;  // "version=", empty when absent
};

// The checks above, in one place.
Checked Check(const Resolved& resolved);

// The address to offer for a service seen at `seen`: IPv4 first, then a
// global IPv6 address, and a link-local one with its interface
// ("fe80::1%eth0") only when nothing else is known. Addresses seen on an
// interface of a container or a tunnel are left out. Nothing when none is
// left.
std::optional<std::string> ChooseAddress(const std::vector<Address>& seen);

} // namespace nearby
