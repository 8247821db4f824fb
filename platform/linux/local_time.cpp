#include "platform/local_time.h"

#include <cmath>
#include <ctime>

namespace platform {

LocalDateTime local_time_of(double seconds) {
  double whole = std::floor(seconds);
  std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalDateTime out;
  out.date = std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                         std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                         std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.microsecond = static_cast<int>((seconds - whole) * 1e6);
  return out;
}

LocalDateTime local_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalDateTime out = local_time_of(static_cast<double>(ts.tv_sec));
  out.microsecond = static_cast<int>(ts.tv_nsec / 1000);
  return out;
}

}  // namespace platform
