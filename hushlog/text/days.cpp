/*
 * Parses and formats YYYY-MM-DD day strings through std::chrono dates, and builds day arithmetic,
 * week end dates and seconds timestamps on top. day_minus parses, subtracts through sys_days and
 * formats again, throwing Error on an unreadable day or a result outside years 1 to 9999.
 */
#include "hushlog/text/days.h"

#include <cstdio>

#include "platform/error.h"

namespace hushlog {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

std::optional<year_month_day> parse_day(std::string_view text) {
  // The length and dash checks come first, so every digit index below is in range; a sign or space
  // fails the digit test.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t k = 0; k < lengths[p]; ++k) {
      char c = text[starts[p] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  // Year 0 is refused here; ok() then refuses impossible dates such as 2023-02-29 or month 13.
  if (parts[0] < 1) return std::nullopt;
  year_month_day date{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                      day{static_cast<unsigned>(parts[2])}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string format_day(year_month_day date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

std::string day_minus(int days, std::string_view day_str) {
  auto date = parse_day(day_str);
  if (!date) throw Error("day arithmetic: '" + std::string(day_str) + "' is not a YYYY-MM-DD day");
  // Negative `days` moves forward instead.
  year_month_day result{sys_days{*date} - std::chrono::days{days}};
  if (static_cast<int>(result.year()) < 1 || static_cast<int>(result.year()) > 9999) {
    throw Error("day arithmetic: " + std::string(day_str) + " minus " + std::to_string(days) +
                " days is out of range");
  }
  return format_day(result);
}

year_month_day week_end_date(year_month_day date) {
  std::chrono::weekday wd{sys_days{date}};
  // c_encoding counts Sunday as 0, so Wednesday (3) becomes 2 and gains 4 days to reach Sunday.
  unsigned monday_based = (wd.c_encoding() + 6) % 7;  // Monday 0 .. Sunday 6
  return year_month_day{sys_days{date} + std::chrono::days{6 - monday_based}};
}

std::string seconds_timestamp(const platform::LocalDateTime& moment) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "T%02d:%02d:%02d", moment.hour, moment.minute,
                moment.second);
  return format_day(moment.date) + buffer;
}

}  // namespace hushlog
