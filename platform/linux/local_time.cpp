/*
 * Turns POSIX seconds into local calendar time through localtime_r.
 */
#include "platform/local_time.h"

#include <cmath>
#include <ctime>

namespace platform {

LocalDateTime local_time_of(double seconds) {
  // Flooring keeps the fraction positive: -1.25 gives whole -2 and 750000 microseconds.
  double whole = std::floor(seconds);
  std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  localtime_r(&t, &tm);
  return from_broken_down_time(tm, static_cast<int>((seconds - whole) * 1e6));
}

LocalDateTime local_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalDateTime out = local_time_of(static_cast<double>(ts.tv_sec));
  // The nanoseconds replace the fraction, which was zero.
  out.microsecond = static_cast<int>(ts.tv_nsec / 1000);
  return out;
}

}  // namespace platform
