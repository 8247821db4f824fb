// The local calendar date and wall-clock time, as the operating system's time zone gives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace platform {

// A local date and time of day, without a UTC offset.
struct LocalDateTime {
  std::chrono::year_month_day date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// Returns the current local date and time.
LocalDateTime local_now();

// Returns the local date and time of the POSIX instant `seconds` (with a fraction).
LocalDateTime local_time_of(double seconds);

// Returns the POSIX instant (seconds) at which the local wall clock shows `local`, by the time
// zone's rules for that day; the microsecond is kept as the fraction.
double posix_seconds_of(const LocalDateTime& local);

// Returns the date-time that the C library's broken-down local time `tm` names, with
// `microsecond` as its fraction. Shared by the implementations of local_time_of.
LocalDateTime from_broken_down_time(const std::tm& tm, int microsecond);

// Returns the seconds between two local date-times (b - a), counting each as naive wall time.
double seconds_between(const LocalDateTime& a, const LocalDateTime& b);

}  // namespace platform
