#include "platform/local_time.h"

namespace platform {

double seconds_between(const LocalDateTime& a, const LocalDateTime& b) {
  auto seconds_of = [](const LocalDateTime& t) {
    double days = std::chrono::sys_days{t.date}.time_since_epoch().count();
    return days * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second + t.microsecond / 1e6;
  };
  return seconds_of(b) - seconds_of(a);
}

}  // namespace platform
