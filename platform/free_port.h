// Free TCP ports on a local address, and the listen backlog of a server socket.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Returns a TCP port that was free on the IPv4 address `host` a moment ago: binds a socket to
// port 0, reads the port the system assigned and closes the socket. Throws hushlog::Error when
// no socket can be bound.
int find_free_port(const std::string& host);

// Sets the options of a server socket before it is bound: its address may be reused right
// after a previous server closed it, but no other socket may bind the same port while it is
// open (a server library's SO_REUSEPORT would let another program share the port and receive
// a part of the connections).
void prepare_server_socket(std::intptr_t socket);

// Lets the listening socket `socket` queue up to `backlog` connections that are not accepted
// yet; a server library's small default makes bursts of new connections wait for SYN retries.
// Throws hushlog::Error when the system refuses.
void widen_listen_backlog(std::intptr_t socket, int backlog);

}  // namespace platform
