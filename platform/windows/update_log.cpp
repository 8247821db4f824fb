/*
 * Passes the day and run_query to update_count_from_query, which gives the count.
 */
#include "platform/update_log.h"

namespace platform {

std::optional<std::int64_t> successful_update_installations(std::chrono::year_month_day day) {
  return update_count_from_query(day, run_query);
}

}  // namespace platform
