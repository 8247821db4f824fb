/*
 * Reads and sets a file's modification time as double seconds since the POSIX epoch, converting
 * through the file clock's mapping to the system clock.
 */
#include "platform/file_time.h"

#include <chrono>
#include <system_error>

#include "platform/error.h"

namespace platform {

namespace fs = std::filesystem;

std::optional<double> modification_time(const fs::path& path) {
  std::error_code error;
  fs::file_time_type time = fs::last_write_time(path, error);
  // A missing or unreadable file gives no value, not an exception.
  if (error) return std::nullopt;
  auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

void set_modification_time(const fs::path& path, double seconds) {
  using namespace std::chrono;
  // The fraction survives to the nanosecond: 1.5 becomes 1500000000 ns.
  auto since_epoch = duration_cast<nanoseconds>(duration<double>(seconds));
  std::error_code error;
  fs::last_write_time(path, file_clock::from_sys(sys_time<nanoseconds>(since_epoch)), error);
  if (error) {
    throw hushlog::Error("cannot set the modification time of '" + path.string() +
                         "': " + error.message());
  }
}

}  // namespace platform
