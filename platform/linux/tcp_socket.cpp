/*
 * Wraps IPv4 TCP sockets, handing descriptors around as std::intptr_t: listening, connecting,
 * sending every byte, and receiving until the peer goes quiet. Failures other than in receiving,
 * shutting down and closing throw hushlog::Error with a context naming the operation.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/os_error.h"

namespace platform {
namespace {

// Only numeric IPv4 text is accepted, so a host name throws; the port goes in network byte order.
sockaddr_in ipv4_address(const std::string& host, int port, const std::string& context) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw hushlog::Error(context + ": '" + host + "' is not an IPv4 address");
  }
  return address;
}

// errno is read before close so the message names the original failure.
[[noreturn]] void close_and_throw(int fd, const std::string& context) {
  int code = errno;
  ::close(fd);
  throw_os_error(context, code);
}

}  // namespace

std::intptr_t listen_on(const std::string& host, int port, int backlog) {
  std::string context = "cannot listen on " + host + ":" + std::to_string(port);
  sockaddr_in address = ipv4_address(host, port, context);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw_os_error(context, errno);
  // SO_REUSEADDR lets a restarted listener bind a port whose old connections linger in TIME_WAIT.
  int yes = 1;
  // Without SO_REUSEPORT, binding a port that a listening socket holds fails.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close_and_throw(fd, context);
  }
  if (::listen(fd, backlog) != 0) close_and_throw(fd, context);
  return fd;
}

// Gives the port a socket is bound to, the kernel's choice after binding port 0.
int local_port(std::intptr_t socket) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    throw_os_error("cannot read the port of a socket", errno);
  }
  return ntohs(bound.sin_port);
}

// A blocked read on the socket then sees end of stream; the descriptor stays open until
// close_socket.
void shutdown_socket(std::intptr_t socket) { ::shutdown(static_cast<int>(socket), SHUT_RDWR); }

void close_socket(std::intptr_t socket) { ::close(static_cast<int>(socket)); }

std::intptr_t connect_to(const std::string& host, int port) {
  std::string context = "cannot connect to " + host + ":" + std::to_string(port);
  sockaddr_in address = ipv4_address(host, port, context);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw_os_error(context, errno);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close_and_throw(fd, context);
  }
  return fd;
}

void send_bytes(std::intptr_t socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    ssize_t sent = ::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) throw_os_error("cannot send on a socket", errno);
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// Gathers bytes until the peer closes, an error occurs, or `timeout` passes with no data; each
// read restarts the wait, and errors return what arrived.
std::string receive_bytes(std::intptr_t socket, std::chrono::milliseconds timeout) {
  std::string out;
  char buffer[16384];
  while (true) {
    pollfd ready{static_cast<int>(socket), POLLIN, 0};
    int count = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return out;
    ssize_t got = ::recv(static_cast<int>(socket), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return out;
    out.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace platform
