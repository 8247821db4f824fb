#include "platform/os_error.h"

#include <string.h>

#include "platform/error.h"

namespace platform {

std::string os_error_text(int code) {
  // The callers pass errno values from the C runtime; Win32 codes go through win32::error_text.
  char buffer[256];
  if (strerror_s(buffer, sizeof buffer, code) != 0) return "error " + std::to_string(code);
  return buffer;
}

void throw_os_error(const std::string& context, int code) {
  throw hushlog::Error(context + ": " + os_error_text(code));
}

}  // namespace platform
