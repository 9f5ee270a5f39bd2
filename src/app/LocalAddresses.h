#pragma once
// The addresses other machines may reach this one on, best first: the IPv4
// address of every interface that is up and running, then its global IPv6
// addresses (not link-local, not unique-local), and the loopback address
// only when there is no other. Interfaces of containers and tunnels are
// left out (docker*, veth*, br-*, virbr*, tun*, tap*, wg*): an address there
// is no address another machine of the network can use.
#include <functional>
#include <string>
#include <vector>

struct LocalAddress {
    enum class Kind { LocalNetwork, GlobalIPv6, Loopback };
    std::string address; // as text, IPv6 without brackets
    Kind kind = Kind::LocalNetwork;
};

std::vector<LocalAddress> LocalAddresses();

// Tests replace the machine's interfaces with their own list (empty
// function: the machine's).
void SetLocalAddressSource(std::function<std::vector<LocalAddress>()> source);
