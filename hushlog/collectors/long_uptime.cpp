/*
 * Counts the whole days since the last boot and, once they reach NOTABLE_DAYS, passes a
 * long_uptime_detected row with that count to direct_row::_report_once under STATE_KEY and today's
 * date. The summary turns stronger from STRONGER_DAYS on.
 */
#include "hushlog/collectors/long_uptime.h"

#include <cmath>

namespace hushlog::long_uptime {

std::int64_t _uptime_days(const platform::LocalDateTime& boot, const platform::LocalDateTime& now) {
  // Rounds down rather than toward zero, so 14.9 days gives 14. A boot half a day in the future
  // gives -1, which the NOTABLE_DAYS check then turns away.
  return static_cast<std::int64_t>(std::floor(platform::seconds_between(boot, now) / 86400.0));
}

std::optional<Json> collect_long_uptime_event(const std::filesystem::path& db_path,
                                              const std::filesystem::path& state_path,
                                              const LongUptimeOperations& operations) {
  std::optional<platform::LocalDateTime> boot = operations.get_last_boot_time_local();
  if (!boot) return std::nullopt;
  std::int64_t days = _uptime_days(*boot, operations.clock());
  if (days < NOTABLE_DAYS) return std::nullopt;
  const char* summary = days >= STRONGER_DAYS
                            ? "This device has been running continuously for quite a while."
                            : "This device has been running continuously for an extended period.";
  Json data = Json::object();
  data["uptime_days"] = days;
  return direct_row::_report_once(db_path, state_path,
                                  {STATE_KEY, direct_row::_today_iso(operations.clock),
                                   "long_uptime", "long_uptime_detected", summary, data},
                                  operations.clock);
}

}  // namespace hushlog::long_uptime
