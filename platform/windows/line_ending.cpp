/*
 * Gives the Windows line ending: carriage return, then line feed.
 */
#include "platform/line_ending.h"

namespace platform {

std::string_view line_ending() { return "\r\n"; }

}  // namespace platform
