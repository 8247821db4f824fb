// The long-uptime collector: one row a day while the machine has run two weeks without a restart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/json.h"
#include "platform/boot_time.h"

namespace hushlog::long_uptime {

inline constexpr int NOTABLE_DAYS = 14;
inline constexpr int STRONGER_DAYS = 30;
inline constexpr const char* STATE_KEY = "collector_long_uptime_last_emitted_date";

// Where the collector takes its measure; tests replace either.
struct LongUptimeOperations {
  std::function<std::optional<platform::LocalDateTime>()> get_last_boot_time_local =
      platform::last_boot_time_local;
  direct_row::Clock clock = platform::local_now;
};

// Writes one long_uptime_detected row per day, remembered in the state file at `state_path`,
// while the machine has run NOTABLE_DAYS whole days or more. Returns the collector result when
// it wrote a row, else no value (also when the boot time is unknown). Throws Error for database
// and state-file write failures.
std::optional<Json> collect_long_uptime_event(
    const std::filesystem::path& db_path,
    const std::filesystem::path& state_path = state_file::DEFAULT_STATE_PATH,
    const LongUptimeOperations& operations = {});

// Returns the whole days from `boot` to `now`, both local wall-clock times, rounded down
// (negative for a boot time in the future).
std::int64_t _uptime_days(const platform::LocalDateTime& boot, const platform::LocalDateTime& now);

// Returns the local date and time spelt by the first 14 characters of the shell object's output
// (YYYYMMDDHHMMSS), or no value when they are missing, not all digits or no real moment.
inline std::optional<platform::LocalDateTime> _parse_windows_datetime(std::string_view text) {
  return platform::parse_windows_datetime(text);
}

}  // namespace hushlog::long_uptime
