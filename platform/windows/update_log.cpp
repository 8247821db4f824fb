#include "platform/update_log.h"

#include <exception>

#include "platform/process.h"

namespace platform {

std::optional<std::int64_t> successful_update_installations(std::chrono::year_month_day day) {
  try {
    ProcessResult run = run_process(
        {"powershell", "-NoProfile", "-Command", update_count_script(day)}, QUERY_TIME_LIMIT);
    if (run.timed_out || run.exit_status != 0) return std::nullopt;
    return parse_update_count(run.standard_output);
  } catch (const std::exception&) {
    // PowerShell could not be started: the count is unknown, which reads as no updates.
    return std::nullopt;
  }
}

}  // namespace platform
