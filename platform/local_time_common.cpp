#include "platform/local_time.h"

namespace platform {

LocalDateTime from_broken_down_time(const std::tm& tm, int microsecond) {
  LocalDateTime out;
  out.date = std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                         std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                         std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.microsecond = microsecond;
  return out;
}

double seconds_between(const LocalDateTime& a, const LocalDateTime& b) {
  auto seconds_of = [](const LocalDateTime& t) {
    double days = std::chrono::sys_days{t.date}.time_since_epoch().count();
    return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6;
  };
  return seconds_of(b) - seconds_of(a);
}

}  // namespace platform
