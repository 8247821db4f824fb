/*
 * On Linux, the day's update count comes from reading the dpkg logs.
 */
#include "platform/update_log.h"

#include "platform/linux/dpkg_log.h"

namespace platform {

std::optional<std::int64_t> successful_update_installations(std::chrono::year_month_day day) {
  return count_dpkg_installations(dpkg_log_paths(), day);
}

}  // namespace platform
