/*
 * Decides whether the system drive is full enough to report, with at most one row a day.
 * collect_disk_pressure_event asks the replaceable operations for the drive root and its space,
 * and _used_percent turns that into a whole percent. From the threshold on, it hands a finding
 * keyed by the clock's day to direct_row::_report_once, which keeps the once-a-day bookkeeping in
 * the state file.
 */
#include "hushlog/collectors/disk_pressure.h"

#include <algorithm>
#include <cmath>

namespace hushlog::disk_pressure {

int _used_percent(const platform::VolumeSpace& space) {
  // A zero total would divide by zero, so it reads as an empty volume.
  if (space.total_bytes == 0) return 0;
  // Free beyond the total would be a system's odd report; it reads as an empty volume.
  double used = space.free_bytes > space.total_bytes
                    ? -static_cast<double>(space.free_bytes - space.total_bytes)
                    : static_cast<double>(space.total_bytes - space.free_bytes);
  // Example: a total of 400 with 60 free gives 340 used and 85.0 percent, which meets the default
  // threshold of 85.
  double percent = used / static_cast<double>(space.total_bytes) * 100.0;
  // nearbyint rounds ties to even in the default rounding mode: 84.5 gives 84, 85.5 gives 86.
  return static_cast<int>(std::clamp(std::nearbyint(percent), 0.0, 100.0));
}

int _disk_used_percent(const std::filesystem::path& path,
                       const DiskPressureOperations& operations) {
  return _used_percent(operations.volume_space(path));
}

std::optional<Json> collect_disk_pressure_event(const std::filesystem::path& db_path,
                                                int threshold_percent,
                                                const std::filesystem::path& state_path,
                                                const DiskPressureOperations& operations) {
  std::filesystem::path root = operations.get_system_drive_root();
  int percent = _disk_used_percent(root, operations);
  if (percent < threshold_percent) return std::nullopt;
  Json data = Json::object();
  data["current_percent"] = percent;
  data["threshold_percent"] = threshold_percent;
  return direct_row::_report_once(
      db_path, state_path,
      {STATE_KEY, direct_row::_today_iso(operations.clock), "disk_pressure",
       "disk_pressure_detected", "Storage on the main drive is fairly full.", data},
      operations.clock);
}

}  // namespace hushlog::disk_pressure
