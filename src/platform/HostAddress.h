#pragma once
// IPv4 addresses of a host, in dotted form.
#include <string>
#include <vector>

namespace platform {

// Resolves `name` (CP932) to its IPv4 addresses; an empty name means this
// machine, whose interface addresses are listed. False when the lookup fails.
bool ResolveIPv4(const std::string& name, std::vector<std::string>& addresses);

} // namespace platform
