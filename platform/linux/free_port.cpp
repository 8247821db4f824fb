/*
 * Finds an unused TCP port on an IPv4 address by binding a socket to port zero and reading back
 * the port the kernel chose; the socket is closed before returning, so nothing holds the port
 * afterwards.
 */
#include "platform/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/os_error.h"

namespace platform {

int find_free_port(const std::string& host) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port zero lets bind pick any free port.
  address.sin_port = 0;
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw hushlog::Error("cannot find a free port: '" + host + "' is not an IPv4 address");
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw_os_error("cannot find a free port: socket", errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved first, since close may overwrite it.
    int code = errno;
    ::close(fd);
    throw_os_error("cannot find a free port on " + host, code);
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    int code = errno;
    ::close(fd);
    throw_os_error("cannot find a free port on " + host, code);
  }
  ::close(fd);
  return ntohs(bound.sin_port);
}

}  // namespace platform
