// Day strings, seconds timestamps and week end dates.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace hushlog {

// Returns the date named by `text` when it is exactly YYYY-MM-DD and a real calendar day.
std::optional<std::chrono::year_month_day> parse_day(std::string_view text);

// Returns `day` as a day string, YYYY-MM-DD.
std::string format_day(std::chrono::year_month_day day);

// Returns the day string `days` days before `day_str`. Throws Error when `day_str` is not a
// valid day string.
std::string day_minus(int days, std::string_view day_str);

// Returns the Sunday on or after `day` (Monday is weekday 0, Sunday 6).
std::chrono::year_month_day week_end_date(std::chrono::year_month_day day);

// Returns the seconds timestamp YYYY-MM-DDTHH:MM:SS of `moment`, without fraction or offset.
std::string seconds_timestamp(const platform::LocalDateTime& moment);

}  // namespace hushlog
