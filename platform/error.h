// The exception type that every failure of the program is reported with, from the platform layer
// up.
#pragma once

#include <stdexcept>
#include <string>

namespace hushlog {

// A failure with a message shaped "context: problem", naming the file or day involved.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace hushlog
