/*
 * Reports a day on which system updates were installed. Today's successful install count comes
 * from the injectable query, and a positive count goes to direct_row::_report_once with today's
 * ISO date as the marker value, so every run on one day passes the same key.
 */
#include "hushlog/collectors/windows_updates.h"

namespace hushlog::windows_updates {

std::int64_t _query_update_success_count_today(const UpdateOperations& operations) {
  // A query that yields no value, because the system cannot tell, counts as 0 installs.
  return operations.query_update_success_count(operations.clock().date).value_or(0);
}

std::optional<Json> collect_windows_updates_event(const std::filesystem::path& db_path,
                                                  const std::filesystem::path& state_path,
                                                  const UpdateOperations& operations) {
  std::int64_t installs = _query_update_success_count_today(operations);
  if (installs <= 0) return std::nullopt;
  Json data = Json::object();
  data["installs_today"] = installs;
  return direct_row::_report_once(
      db_path, state_path,
      {STATE_KEY, direct_row::_today_iso(operations.clock), "windows_updates",
       "windows_updates_installed",
       "System updates were installed recently. This may explain minor changes in behavior or "
       "restarts.",
       data},
      operations.clock);
}

}  // namespace hushlog::windows_updates
