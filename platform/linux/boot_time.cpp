#include "platform/boot_time.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// The kernel's boot moment in POSIX seconds, from the `btime` line of /proc/stat.
std::optional<std::time_t> kernel_boot_seconds() {
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind("btime ", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    long long seconds = 0;
    if (!(fields >> seconds) || seconds < 0) return std::nullopt;
    return static_cast<std::time_t>(seconds);
  }
  return std::nullopt;
}

// The kernel's name for the current boot, a random UUID drawn at start-up; no value when the
// kernel does not offer it.
std::optional<std::string> kernel_boot_id() {
  std::ifstream file("/proc/sys/kernel/random/boot_id");
  std::string id;
  if (!std::getline(file, id) || id.empty()) return std::nullopt;
  return id;
}

}  // namespace

std::optional<BootTime> last_boot_time() {
  auto seconds = kernel_boot_seconds();
  if (!seconds) return std::nullopt;
  std::tm tm{};
  if (localtime_r(&*seconds, &tm) == nullptr) return std::nullopt;
  BootTime boot;
  boot.local.date =
      std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                  std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                  std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  boot.local.hour = tm.tm_hour;
  boot.local.minute = tm.tm_min;
  boot.local.second = tm.tm_sec;
  boot.utc_offset_seconds = static_cast<int>(tm.tm_gmtoff);
  // btime is the boot moment as the kernel computes it now, so a stepped clock moves it; the
  // boot id tells one boot from the next.
  boot.boot_id = kernel_boot_id();
  return boot;
}

std::optional<LocalDateTime> last_boot_time_local() {
  auto boot = last_boot_time();
  if (!boot) return std::nullopt;
  return boot->local;
}

}  // namespace platform
