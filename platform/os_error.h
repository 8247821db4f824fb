// Turns operating-system error codes into the project's exceptions.
#pragma once

#include <string>

namespace platform {

// Returns the system's description of the error code `code` (errno on POSIX).
std::string os_error_text(int code);

// Throws hushlog::Error with the message "{context}: {system's description of code}".
[[noreturn]] void throw_os_error(const std::string& context, int code);

}  // namespace platform
