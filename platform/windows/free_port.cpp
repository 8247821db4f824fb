/*
 * Finds a TCP port that the system reports free on one IPv4 address by binding a socket to port 0
 * there and reading back the port it was given. Each failure closes the socket before throwing,
 * with the Winsock error text.
 */
#include "platform/free_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/error.h"
#include "platform/windows/win32.h"

namespace platform {

int find_free_port(const std::string& host) {
  win32::start_winsock("cannot find a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 makes bind choose any free port, which getsockname then reveals.
  address.sin_port = 0;
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw hushlog::Error("cannot find a free port: '" + host + "' is not an IPv4 address");
  }
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) win32::throw_error("cannot find a free port: socket", WSAGetLastError());
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    DWORD code = WSAGetLastError();
    ::closesocket(s);
    win32::throw_error("cannot find a free port on " + host, code);
  }
  sockaddr_in bound{};
  int length = sizeof bound;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    DWORD code = WSAGetLastError();
    ::closesocket(s);
    win32::throw_error("cannot find a free port on " + host, code);
  }
  ::closesocket(s);
  // The socket is already closed here, so nothing keeps the port reserved for the caller.
  return ntohs(bound.sin_port);
}

}  // namespace platform
