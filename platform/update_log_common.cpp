/*
 * Builds the PowerShell script that counts the day's update success events, runs it through a
 * caller's runner and parses its printed count. The day is bounded by two midnights, the second
 * one found by adding a day to the calendar date. Parsing accepts one optional sign followed only
 * by digits.
 */
#include <charconv>
#include <cstdio>

#include "platform/update_log.h"

namespace platform {
namespace {

std::string midnight_of(std::chrono::year_month_day day) {
  char buffer[32];
  // %04d pads the year, so year 7, month 3, day 9 gives 0007-03-09T00:00:00.
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT00:00:00", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buffer;
}

}  // namespace

std::string update_count_script(std::chrono::year_month_day day) {
  // sys_days arithmetic rolls over month and year ends: the last day of December gives the first
  // day of January in the next year.
  std::chrono::year_month_day next{std::chrono::sys_days{day} + std::chrono::days{1}};
  return "$start = [datetime]::Parse('" + midnight_of(day) + "')\n" + "$end = [datetime]::Parse('" +
         midnight_of(next) + "')\n" +
         "$events = Get-WinEvent -FilterHashtable @{ LogName='System'; ProviderName='" +
         std::string(UPDATE_PROVIDER) + "'; Id=" + std::to_string(UPDATE_SUCCESS_EVENT_ID) +
         "; StartTime=$start; EndTime=$end }\n" + "$events.Count";
}

std::optional<std::int64_t> update_count_from_query(std::chrono::year_month_day day,
                                                    const QueryRunner& run) {
  auto output =
      query_output(run, {"powershell", "-NoProfile", "-Command", update_count_script(day)});
  if (!output) return std::nullopt;
  return parse_update_count(*output);
}

std::optional<std::int64_t> parse_update_count(std::string_view output) {
  output = trim_ascii_space(output);
  bool negative = false;
  if (!output.empty() && (output.front() == '+' || output.front() == '-')) {
    negative = output.front() == '-';
    output.remove_prefix(1);
  }
  // from_chars would take a second sign itself; only digits may follow the one sign.
  if (output.empty() || output.front() < '0' || output.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(output.data(), output.data() + output.size(), value);
  // Trailing text such as "12abc" or "1 2" is rejected, and so is a number too large for int64.
  if (error != std::errc() || end != output.data() + output.size()) return std::nullopt;
  // The digits alone must fit in int64, so negating never overflows, though the most negative
  // value is rejected.
  return negative ? -value : value;
}

}  // namespace platform
