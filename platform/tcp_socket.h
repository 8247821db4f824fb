// Plain TCP sockets on an IPv4 address: a server's listening socket, and connections for
// clients that must choose every byte they send (tests and load tools).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Returns a socket listening on the IPv4 address `host` and `port` (0: a free port the system
// picks) with room for `backlog` connections not accepted yet. The address may be bound again
// right after a previous server closed it, but no other socket may bind it while this one is
// open. Throws hushlog::Error when the address cannot be bound.
std::intptr_t listen_on(const std::string& host, int port, int backlog);

// Returns the local port of the bound socket `socket`. Throws hushlog::Error when the system
// cannot tell.
int local_port(std::intptr_t socket);

// Ends both directions of the connection `socket` without closing it: its owner's next read
// finds the end of the stream. Errors are ignored (the peer may be gone already).
void shutdown_socket(std::intptr_t socket);

// Closes `socket`; errors are ignored.
void close_socket(std::intptr_t socket);

// Returns a socket connected to `host` and `port`. Throws hushlog::Error when the connection
// is refused.
std::intptr_t connect_to(const std::string& host, int port);

// Sends all of `bytes` on `socket`. Throws hushlog::Error when the connection fails.
void send_bytes(std::intptr_t socket, std::string_view bytes);

// Returns what arrives on `socket` until the peer closes the connection or `timeout` passes
// without data; the text may be empty. A reset connection ends the text like a close.
std::string receive_bytes(std::intptr_t socket, std::chrono::milliseconds timeout);

}  // namespace platform
