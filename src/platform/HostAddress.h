#pragma once
// IPv4 addresses of a host, in dotted form.
#include <string>
#include <vector>

namespace platform {

// Resolves `name` (CP932) to its IPv4 addresses; an empty name means this
// machine, whose interface addresses are listed. False when the lookup fails.
// A name blocks the caller until the system answers: connections look names
// up through a HostResolver instead.
bool ResolveIPv4(const std::string& name, std::vector<std::string>& addresses);

} // namespace platform
