#pragma once
// Addresses of hosts: dotted IPv4, IPv6 text, and how a host and a port are
// written together.
#include <string>
#include <vector>

namespace platform {

// Resolves `name` (CP932) to its IPv4 addresses; an empty name means this
// machine, whose interface addresses are listed. False when the lookup fails.
// A name blocks the caller until the system answers: connections look names
// up through a HostResolver instead.
bool ResolveIPv4(const std::string& name, std::vector<std::string>& addresses);

// True when `host` is an IPv6 address in text form (without brackets),
// link-local ones with their interface ("fe80::1%eth0") included.
bool IsIPv6Literal(const std::string& host);

// An IPv6 address in text form as the system holds it: the address, and the
// index of the interface a link-local one is reached through ("%eth0" or
// "%2" after it; 0 without). False for anything else, or for an interface
// this machine does not have.
struct IPv6Address {
    unsigned char bytes[16] = {};
    unsigned scope = 0;
};
bool ParseIPv6(const std::string& text, IPv6Address& address);

// True for an interface of a container, a virtual bridge or a tunnel
// (docker*, veth*, br-*, virbr*, tun*, tap*, wg*): its addresses are not the
// ones other machines of the local network reach this one by.
bool IsContainerOrTunnelInterface(const std::string& name);

// `host` without the brackets that set an IPv6 address apart from its port
// ("[2001:db8::7]" -> "2001:db8::7"); every other host as it is.
std::string WithoutBrackets(const std::string& host);

// A host and a port as one text: "host:port", and "[address]:port" for a host
// that holds a ":" (an IPv6 address), so the port's ":" stays the last one
// that counts.
std::string JoinHostPort(const std::string& host, int port);

// Splits "host:port" and "[address]:port" at the port's ":". `host` is what
// comes before it (brackets taken off), `portText` what follows; without
// such a ":" the whole text is the host and false is returned. An address in
// brackets with nothing after them is a host without port; a text with more
// than one ":" outside brackets is split at its last one.
bool SplitHostPort(const std::string& text, std::string& host, std::string& portText);

} // namespace platform
