// Free TCP ports on a local address.
#pragma once

#include <string>

namespace platform {

// Returns a TCP port that was free on the IPv4 address `host` a moment ago: binds a socket to
// port 0, reads the port the system assigned and closes the socket. Throws hushlog::Error when
// no socket can be bound.
int find_free_port(const std::string& host);

}  // namespace platform
