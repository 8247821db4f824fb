#include "platform/free_port.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/error.h"
#include "platform/windows/win32.h"

namespace platform {

namespace {

// Winsock must be started once per process before the first socket call.
void start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw hushlog::Error("cannot find a free port: Winsock did not start");
}

}  // namespace

int find_free_port(const std::string& host) {
  start_winsock();
  sockaddr_in address{};
  address.sin_family = AF_INET;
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
  return ntohs(bound.sin_port);
}

void prepare_server_socket(std::intptr_t socket) {
  BOOL yes = TRUE;
  // Windows lets a second socket take over a bound port unless the first asks for exclusive use.
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&yes), sizeof yes);
}

void widen_listen_backlog(std::intptr_t socket, int backlog) {
  // Calling listen again on a listening socket only changes its queue length.
  if (::listen(static_cast<SOCKET>(socket), backlog) != 0) {
    win32::throw_error("cannot widen the listen backlog", WSAGetLastError());
  }
}

}  // namespace platform
