/*
 * Counts the reboot_detected rows in a recent window of days in the history database. When that
 * count reaches a threshold, it passes one reboot_pattern_detected row to
 * direct_row::_report_once, keyed by the end date of the current week. The count comes from a
 * COUNT query run through direct_row::_with_history, with the window's first and last day strings
 * bound as parameters. Because the week-end date is the marker value, every day of one week passes
 * _report_once the same value.
 */
#include "hushlog/collectors/reboot_pattern.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "hushlog/text/days.h"

namespace hushlog::reboot_pattern {

std::string _week_end_date(std::chrono::year_month_day d) { return format_day(week_end_date(d)); }

std::int64_t _count_reboots_last_n_days(const std::filesystem::path& db_path, int days,
                                        const direct_row::Clock& clock) {
  // With days = 7 the first day is today minus 6, so the window spans seven days including today.
  std::chrono::year_month_day today = clock().date;
  // With a window of 0 days the first day falls after today, so nothing counts.
  std::string first_day = format_day(std::chrono::year_month_day{
      std::chrono::sys_days{today} - std::chrono::days{static_cast<long long>(days) - 1}});
  std::string last_day = format_day(today);
  std::int64_t count = 0;
  direct_row::_with_history(db_path, [&](SQLite::Database& db) {
    SQLite::Statement query(db,
                            "SELECT COUNT(*) AS n FROM events "
                            "WHERE type = 'reboot_detected' AND day >= ? AND day <= ?");
    query.bind(1, first_day);
    query.bind(2, last_day);
    query.executeStep();
    count = query.getColumn("n").getInt64();
  });
  return count;
}

std::optional<Json> collect_reboot_pattern_event(const std::filesystem::path& db_path,
                                                 const std::filesystem::path& state_path,
                                                 int window_days, int threshold,
                                                 const direct_row::Clock& clock) {
  std::int64_t reboots = _count_reboots_last_n_days(db_path, window_days, clock);
  // Below the threshold nothing is reported: with the default threshold of 3, two reboots in the
  // window return no value.
  if (reboots < threshold) return std::nullopt;
  Json data = Json::object();
  data["reboots_7d"] = reboots;
  data["window_days"] = window_days;
  data["threshold"] = threshold;
  return direct_row::_report_once(
      db_path, state_path,
      {STATE_KEY, _week_end_date(clock().date), "reboot_pattern", "reboot_pattern_detected",
       "There were several restarts over the past week, which may explain brief interruptions.",
       data},
      clock);
}

}  // namespace hushlog::reboot_pattern
