// The reboot-pattern collector: one calm row per week when the machine restarted often.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/json.h"

namespace hushlog::reboot_pattern {

inline constexpr int WINDOW_DAYS = 7;
inline constexpr int THRESHOLD_REBOOTS = 3;
inline constexpr const char* STATE_KEY = "collector_reboot_pattern_last_week_end";

// Counts the reboot_detected rows of the last `window_days` days (today included) and, from
// `threshold` on, writes one reboot_pattern_detected row per Monday-to-Sunday week, remembered
// in the state file at `state_path`. Returns the collector result when it wrote a row, else no
// value. Throws Error for database and state-file write failures.
std::optional<Json> collect_reboot_pattern_event(
    const std::filesystem::path& db_path,
    const std::filesystem::path& state_path = state_file::DEFAULT_STATE_PATH,
    int window_days = WINDOW_DAYS, int threshold = THRESHOLD_REBOOTS,
    const direct_row::Clock& clock = platform::local_now);

// Returns the number of reboot_detected rows, whatever their source, whose day lies in the
// `days` days ending today by `clock` (none when `days` is 0 or less). Throws Error for
// database failures; a missing table is created first.
std::int64_t _count_reboots_last_n_days(const std::filesystem::path& db_path, int days,
                                        const direct_row::Clock& clock = platform::local_now);

// Returns the week end date (the Sunday on or after `d`) as a day string.
std::string _week_end_date(std::chrono::year_month_day d);

}  // namespace hushlog::reboot_pattern
