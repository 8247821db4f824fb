// The days a report is about, read from its title or its archive name, written the way a
// person says them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace hushlog::ui::report_dates {

using Day = std::chrono::year_month_day;

// The first and the last day of a weekly report.
struct Span {
  Day from;
  Day end;
};

// Returns the day that a daily report's title names after its em dash ("Hushlog Daily Report —
// 2024-05-10", with or without the leading "# "); nothing when the title names no valid day.
std::optional<Day> title_day(std::string_view title);

// Returns the span that a weekly report's title names after its em dash ("Hushlog Weekly
// Report — 2024-05-04 to 2024-05-10"); nothing when it names no valid span.
std::optional<Span> title_span(std::string_view title);

// Returns `day` as "Friday, May 10", followed by ", 2024" when its year is not `today`'s.
std::string friendly_day(Day day, Day today);

// Returns `span` as "May 4 to 10" or "April 28 to May 4", followed by the year as for a day; a
// span across a new year names both years ("December 29, 2025 to January 4, 2026"), and a span
// of one day is that day ("May 4").
std::string friendly_span(Span span, Day today);

}  // namespace hushlog::ui::report_dates
