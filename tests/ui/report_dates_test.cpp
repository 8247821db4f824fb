/*
 * Tests reading dates out of report titles and rendering days and spans relative to a given today.
 * title_day accepts the daily title with or without leading hashes and extra blanks, but needs the
 * em dash and a real calendar date. title_span needs two dates in order. friendly_day and
 * friendly_span add the year only when it differs from today's year.
 */
#include "ui/report_dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hushlog/text/days.h"

namespace hushlog::ui::report_dates {
namespace {

// Dereferences without a check, so every literal passed must be a valid day.
Day day(const char* text) { return *parse_day(text); }

TEST(ReportDates, TitlesNameTheirDayOrSpan) {
  const std::pair<std::string, std::optional<std::string>> days[] = {
      {"Hushlog Daily Report \u2014 2024-05-10", "2024-05-10"},
      {"# Hushlog Daily Report \u2014 2024-05-10", "2024-05-10"},
      {"Hushlog Daily Report \u2014  2024-05-10 ", "2024-05-10"},
      {"Hushlog Daily Report \u2014 2024-02-30", std::nullopt},
      {"Hushlog Daily Report - 2024-05-10", std::nullopt},  // no em dash
      {"Hushlog Daily Report \u2014 today", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [title, want] : days) {
    std::optional<Day> got = title_day(title);
    // Both sides are compared as optional strings, so a rejected title must give nullopt, not some
    // date.
    EXPECT_EQ(got ? std::optional<std::string>(format_day(*got)) : std::nullopt, want) << title;
  }
  std::optional<Span> span = title_span("# Hushlog Weekly Report \u2014 2024-05-04 to 2024-05-10");
  ASSERT_TRUE(span);
  EXPECT_EQ(format_day(span->from), "2024-05-04");
  EXPECT_EQ(format_day(span->end), "2024-05-10");
  // A lone date, a reversed span and an end that is not a date are each rejected.
  for (const char* bad : {"Hushlog Weekly Report \u2014 2024-05-12",
                          "Hushlog Weekly Report \u2014 2024-05-10 to 2024-05-04",
                          "Hushlog Weekly Report \u2014 2024-05-04 to soon"}) {
    EXPECT_FALSE(title_span(bad)) << bad;
  }
}

TEST(ReportDates, FriendlyFormsNameTheYearOnlyWhenItIsNotThisOne) {
  const Day today = day("2024-12-14");
  EXPECT_EQ(friendly_day(day("2024-12-14"), today), "Saturday, December 14");
  EXPECT_EQ(friendly_day(day("2024-02-29"), today), "Thursday, February 29");
  EXPECT_EQ(friendly_day(day("2023-12-31"), today), "Sunday, December 31, 2023");
  // Within one month only the end's day number is repeated, and across months both month names
  // appear. A span wholly in another year gives that year once, and a span crossing a year
  // boundary names both years. A one-day span reads as that day.
  const std::pair<Span, const char*> spans[] = {
      {{day("2024-12-08"), day("2024-12-14")}, "December 8 to 14"},
      {{day("2024-11-28"), day("2024-12-04")}, "November 28 to December 4"},
      {{day("2023-05-07"), day("2023-05-13")}, "May 7 to 13, 2023"},
      {{day("2023-12-29"), day("2024-01-04")}, "December 29, 2023 to January 4, 2024"},
      {{day("2024-12-14"), day("2024-12-14")}, "December 14"},
  };
  for (const auto& [span, want] : spans) EXPECT_EQ(friendly_span(span, today), want) << want;
}

}  // namespace
}  // namespace hushlog::ui::report_dates
