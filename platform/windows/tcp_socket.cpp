/*
 * Wraps Winsock TCP sockets behind plain integer handles for IPv4 literals only: listening,
 * connecting, sending, receiving, reading the bound port and closing. Each function that opens a
 * socket starts Winsock first through ipv4_address. A socket from listen_on or connect_to stays
 * open until close_socket is called on it.
 */
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/windows/win32.h"

namespace platform {
namespace {

// Only numeric IPv4 text is accepted; no host name is looked up. The port goes into network byte
// order.
sockaddr_in ipv4_address(const std::string& host, int port, const std::string& context) {
  win32::start_winsock(context);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw hushlog::Error(context + ": '" + host + "' is not an IPv4 address");
  }
  return address;
}

// The error code is read before closesocket, which could otherwise replace it.
[[noreturn]] void close_and_throw(SOCKET s, const std::string& context) {
  DWORD code = WSAGetLastError();
  ::closesocket(s);
  win32::throw_error(context, code);
}

}  // namespace

// The SOCKET is handed back as an intptr_t, which the other functions here cast back.
std::intptr_t listen_on(const std::string& host, int port, int backlog) {
  std::string context = "cannot listen on " + host + ":" + std::to_string(port);
  sockaddr_in address = ipv4_address(host, port, context);
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) win32::throw_error(context, WSAGetLastError());
  BOOL yes = TRUE;
  // Windows lets a second socket take over a bound port unless the first asks for exclusive use.
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close_and_throw(s, context);
  }
  if (::listen(s, backlog) != 0) close_and_throw(s, context);
  return static_cast<std::intptr_t>(s);
}

// Useful after listening on port 0, to learn the port the system picked.
int local_port(std::intptr_t socket) {
  sockaddr_in bound{};
  int length = sizeof bound;
  if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&bound), &length) !=
      0) {
    win32::throw_error("cannot read the port of a socket", WSAGetLastError());
  }
  return ntohs(bound.sin_port);
}

// Ends both directions but keeps the handle, so close_socket is still needed.
void shutdown_socket(std::intptr_t socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

void close_socket(std::intptr_t socket) { ::closesocket(static_cast<SOCKET>(socket)); }

// The connect blocks until it succeeds or fails; a failure closes the socket and throws.
std::intptr_t connect_to(const std::string& host, int port) {
  std::string context = "cannot connect to " + host + ":" + std::to_string(port);
  sockaddr_in address = ipv4_address(host, port, context);
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) win32::throw_error(context, WSAGetLastError());
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close_and_throw(s, context);
  }
  return static_cast<std::intptr_t>(s);
}

// send may take only part of a chunk, so the loop resends the rest. Each chunk is capped at 1 MiB
// to fit in an int: a 3 MiB buffer takes at least three calls.
void send_bytes(std::intptr_t socket, std::string_view bytes) {
  while (!bytes.empty()) {
    int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
    int sent = ::send(static_cast<SOCKET>(socket), bytes.data(), chunk, 0);
    if (sent == SOCKET_ERROR) win32::throw_error("cannot send on a socket", WSAGetLastError());
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// The timeout applies to each wait for data, not to the whole call. Everything received so far is
// returned when a wait times out, when polling or receiving fails, or when the peer closes the
// connection. None of these throws.
std::string receive_bytes(std::intptr_t socket, std::chrono::milliseconds timeout) {
  std::string out;
  char buffer[16384];
  while (true) {
    WSAPOLLFD ready{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    int count = ::WSAPoll(&ready, 1, static_cast<INT>(timeout.count()));
    // Zero means the wait timed out and a negative count is a poll error; both end the read.
    if (count <= 0) return out;
    int got = ::recv(static_cast<SOCKET>(socket), buffer, sizeof buffer, 0);
    if (got <= 0) return out;
    out.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace platform
