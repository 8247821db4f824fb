/*
 * Converts between LocalDateTime, the C library's broken-down time and POSIX instants.
 * posix_seconds_of goes through mktime, so the local zone and its summer-time rules apply.
 * seconds_between counts naive wall time from the civil calendar instead, so it ignores any clock
 * shift.
 */
#include "platform/local_time.h"

namespace platform {

LocalDateTime from_broken_down_time(const std::tm& tm, int microsecond) {
  LocalDateTime out;
  // tm_year counts from 1900 and tm_mon from 0, so tm_year 5 with tm_mon 0 gives year 1905, month
  // 1.
  out.date = std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                         std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                         std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.microsecond = microsecond;
  return out;
}

double posix_seconds_of(const LocalDateTime& local) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(local.date.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(local.date.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(local.date.day()));
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // the zone's rules decide whether summer time applies that day
  // mktime yields whole seconds, so the microsecond is added afterwards as a fraction: 250000 adds
  // 0.25.
  return static_cast<double>(std::mktime(&tm)) + local.microsecond / 1e6;
}

double seconds_between(const LocalDateTime& a, const LocalDateTime& b) {
  auto seconds_of = [](const LocalDateTime& t) {
    // Days since the POSIX epoch on the civil calendar, so a day on which summer time starts still
    // counts 86400 seconds.
    double days = std::chrono::sys_days{t.date}.time_since_epoch().count();
    return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6;
  };
  // For example, 23:00 one day to 01:00 the next gives 7200.
  return seconds_of(b) - seconds_of(a);
}

}  // namespace platform
