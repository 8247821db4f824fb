// The update collector: one row on a day when system updates were installed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/json.h"
#include "platform/update_log.h"

namespace hushlog::windows_updates {

inline constexpr std::string_view PROVIDER = platform::UPDATE_PROVIDER;
inline constexpr int SUCCESS_EVENT_ID = platform::UPDATE_SUCCESS_EVENT_ID;
inline constexpr const char* STATE_KEY = "collector_windows_updates_last_emitted_date";

// Where the collector takes its measure; tests replace either.
struct UpdateOperations {
  std::function<std::optional<std::int64_t>(std::chrono::year_month_day)>
      query_update_success_count = platform::successful_update_installations;
  direct_row::Clock clock = platform::local_now;
};

// Writes one windows_updates_installed row per day, remembered in the state file at
// `state_path`, when one or more updates were installed successfully today. Returns the
// collector result when it wrote a row, else no value. Throws Error for database and
// state-file write failures.
std::optional<Json> collect_windows_updates_event(
    const std::filesystem::path& db_path,
    const std::filesystem::path& state_path = state_file::DEFAULT_STATE_PATH,
    const UpdateOperations& operations = {});

// Returns today's count of successful update installations, 0 when the system cannot tell.
std::int64_t _query_update_success_count_today(const UpdateOperations& operations = {});

}  // namespace hushlog::windows_updates
