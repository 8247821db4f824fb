// A client connection that sends exactly the bytes it is given, as no HTTP client library
// would: heads a byte at a time, malformed or oversized requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tcp_socket.h"

namespace hushlog::testing {

class RawConnection {
 public:
  RawConnection(const std::string& host, int port) : socket_(platform::connect_to(host, port)) {}
  ~RawConnection() { platform::close_socket(socket_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Throws hushlog::Error when the server has closed the connection.
  void send(std::string_view bytes) { platform::send_bytes(socket_, bytes); }

  // Returns what arrives until the server closes the connection or stays silent for `quiet`.
  std::string receive(std::chrono::milliseconds quiet = std::chrono::seconds(5)) {
    return platform::receive_bytes(socket_, quiet);
  }

 private:
  std::intptr_t socket_;
};

}  // namespace hushlog::testing
