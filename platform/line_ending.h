// The line ending that text files are written with on this platform.
#pragma once

#include <string_view>

namespace platform {

// "\r\n" on Windows, "\n" elsewhere.
std::string_view line_ending();

}  // namespace platform
