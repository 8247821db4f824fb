// The disk-pressure collector: one row a day while the system drive is fairly full.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/json.h"
#include "platform/system_drive.h"
#include "platform/volume.h"

namespace hushlog::disk_pressure {

inline constexpr int DEFAULT_THRESHOLD_PERCENT = 85;
inline constexpr const char* STATE_KEY = "collector_disk_pressure_last_emitted_date";

// Where the collector takes its measure; tests replace any of them.
struct DiskPressureOperations {
  std::function<std::filesystem::path()> get_system_drive_root = platform::system_drive_root;
  std::function<platform::VolumeSpace(const std::filesystem::path&)> volume_space =
      platform::volume_space;
  direct_row::Clock clock = platform::local_now;
};

// Writes one disk_pressure_detected row per day, remembered in the state file at `state_path`,
// while the system drive is `threshold_percent` full or more. Returns the collector result when
// it wrote a row, else no value. Throws Error when the drive's size cannot be read, and for
// database and state-file write failures.
std::optional<Json> collect_disk_pressure_event(
    const std::filesystem::path& db_path, int threshold_percent = DEFAULT_THRESHOLD_PERCENT,
    const std::filesystem::path& state_path = state_file::DEFAULT_STATE_PATH,
    const DiskPressureOperations& operations = {});

// Returns how full the volume holding `path` is, in whole percent from 0 to 100 (ties round to
// even; a volume of no size counts as empty). Throws Error when its size cannot be read.
int _disk_used_percent(const std::filesystem::path& path,
                       const DiskPressureOperations& operations = {});

// Returns the fill level of `space` as _disk_used_percent computes it.
int _used_percent(const platform::VolumeSpace& space);

}  // namespace hushlog::disk_pressure
