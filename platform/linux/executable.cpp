/*
 * Finds the running program's file through the /proc/self/exe link the kernel keeps for each
 * process.
 */
#include "platform/executable.h"

#include <cerrno>
#include <system_error>

#include "platform/os_error.h"

namespace platform {

std::filesystem::path executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw_os_error("cannot find the running executable", error.value());
  return path;
}

}  // namespace platform
