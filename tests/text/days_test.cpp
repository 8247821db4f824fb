/*
 * Tests the day helpers: strict parsing of YYYY-MM-DD text, counting days back from a day, finding
 * the Sunday that ends a week, and formatting a local moment to whole seconds.
 */
#include "hushlog/text/days.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace hushlog {
namespace {

TEST(Days, ParseDayIsStrict) {
  const char* valid[] = {"2024-02-29", "2024-05-01", "0001-01-01", "9999-12-31"};
  for (const char* text : valid) EXPECT_TRUE(parse_day(text)) << text;
  // Rejected are impossible days, February 29 outside a leap year, unpadded fields, a time suffix,
  // other separators, year zero, a leading space, months 0 and 13, and full-width digits.
  const char* invalid[] = {"2024-02-30", "2023-02-29", "2024-5-1",     "2024-05-01T00:00:00",
                           "20240501",   "2024/05/01", "0000-01-01",   " 2024-05-01",
                           "2024-13-01", "2024-00-10", "unknown-date", "２０２４-05-01"};
  for (const char* text : invalid) EXPECT_FALSE(parse_day(text)) << text;
}

TEST(Days, Arithmetic) {
  EXPECT_EQ(day_minus(6, "2024-03-02"), "2024-02-25");
  EXPECT_EQ(day_minus(6, "2024-01-03"), "2023-12-28");
  EXPECT_EQ(day_minus(0, "2024-01-03"), "2024-01-03");
  // A negative count moves forward, here across the end of the year.
  EXPECT_EQ(day_minus(-1, "2024-12-31"), "2025-01-01");
  EXPECT_THROW(day_minus(6, "2024-02-30"), Error);
  // Six days before 0001-01-02 lies before 0001-01-01, the earliest day parse_day accepts, so
  // day_minus throws as it does for an invalid day.
  EXPECT_THROW(day_minus(6, "0001-01-02"), Error);
}

TEST(Days, WeekEndDateIsTheSundayOnOrAfter) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-06", "2024-05-12"},  // Monday
      {"2024-05-08", "2024-05-12"},  // Wednesday
      {"2024-05-12", "2024-05-12"},  // Sunday
      {"2024-12-30", "2025-01-05"},
  };
  for (auto [day, want] : cases) EXPECT_EQ(format_day(week_end_date(*parse_day(day))), want) << day;
}

TEST(Days, SecondsTimestamp) {
  platform::LocalDateTime moment{*parse_day("2024-05-02"), 7, 5, 9, 123456};
  // The 123456 microseconds are dropped from the text, not rounded.
  EXPECT_EQ(seconds_timestamp(moment), "2024-05-02T07:05:09");
}

}  // namespace
}  // namespace hushlog
