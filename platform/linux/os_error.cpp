#include "platform/os_error.h"

#include <cstring>

#include "platform/error.h"

namespace platform {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

void throw_os_error(const std::string& context, int code) {
  throw hushlog::Error(context + ": " + os_error_text(code));
}

}  // namespace platform
