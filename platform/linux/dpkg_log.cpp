#include "platform/linux/dpkg_log.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace platform {

std::vector<std::filesystem::path> dpkg_log_paths() {
  return {"/var/log/dpkg.log.1", "/var/log/dpkg.log"};
}

std::optional<std::int64_t> count_dpkg_installations(const std::vector<std::filesystem::path>& logs,
                                                     std::chrono::year_month_day day) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-%02u-%02u ", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  // An action line only says dpkg began unpacking; the package counts once its new version
  // reports the installed state, so a failed upgrade is not taken for an installation.
  std::set<std::string> started;
  std::set<std::string> installed;
  bool any_readable = false;
  for (const auto& path : logs) {
    std::ifstream log(path);
    if (!log) continue;
    any_readable = true;
    std::string line;
    while (std::getline(log, line)) {
      if (line.rfind(prefix, 0) != 0) continue;
      std::istringstream fields(line);
      std::string date, time, action, first, second, third;
      if (!(fields >> date >> time >> action >> first >> second >> third)) continue;
      if (action == "install" || action == "upgrade") {
        // "install <package> <old version> <new version>"; the old version is "<none>" when new.
        started.insert(first + ' ' + third);
      } else if (action == "status" && first == "installed") {
        std::string package_version = second + ' ' + third;
        if (started.count(package_version) != 0) installed.insert(package_version);
      }
    }
  }
  if (!any_readable) return std::nullopt;
  return static_cast<std::int64_t>(installed.size());
}

}  // namespace platform
