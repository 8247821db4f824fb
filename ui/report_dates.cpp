/*
 * Reads the days a report is about from the text after the last em dash of its title and writes
 * them out as words. title_day parses that text as one day; title_span splits it at " to " into
 * two days and rejects a span whose first day comes after its last. friendly_day and friendly_span
 * add the year only when it differs from `today`'s, or when a span crosses a year.
 */
#include "ui/report_dates.h"

#include "hushlog/text/days.h"
#include "hushlog/text/unicode.h"

namespace hushlog::ui::report_dates {

namespace {

// Indexed by weekday::c_encoding, which counts Sunday as 0, so the order starts with Sunday.
constexpr const char* WEEKDAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
constexpr const char* MONTHS[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

// The part of a title after its last em dash, trimmed.
std::string after_dash(std::string_view title) {
  std::size_t dash = title.rfind("\u2014");
  if (dash == std::string_view::npos) return {};
  return trim(title.substr(dash + std::string_view("\u2014").size()));
}

// month() counts from 1, so May (5) reads MONTHS[4].
std::string month_day(Day day) {
  return std::string(MONTHS[static_cast<unsigned>(day.month()) - 1]) + " " +
         std::to_string(static_cast<unsigned>(day.day()));
}

std::string year_suffix(Day day) { return ", " + std::to_string(static_cast<int>(day.year())); }

}  // namespace

std::optional<Day> title_day(std::string_view title) { return parse_day(after_dash(title)); }

std::optional<Span> title_span(std::string_view title) {
  std::string days = after_dash(title);
  // The separator " to " is 4 bytes, hence the offset of 4 below: "2024-05-04 to 2024-05-10"
  // splits into "2024-05-04" and "2024-05-10".
  std::size_t to = days.find(" to ");
  if (to == std::string::npos) return std::nullopt;
  std::optional<Day> from = parse_day(days.substr(0, to));
  std::optional<Day> end = parse_day(days.substr(to + 4));
  // Days are compared as sys_days, so a span whose two days are equal passes and one running
  // backwards is refused.
  if (!from || !end || std::chrono::sys_days(*from) > std::chrono::sys_days(*end)) {
    return std::nullopt;
  }
  return Span{*from, *end};
}

std::string friendly_day(Day day, Day today) {
  std::chrono::weekday weekday{std::chrono::sys_days(day)};
  std::string text = std::string(WEEKDAYS[weekday.c_encoding()]) + ", " + month_day(day);
  return day.year() == today.year() ? text : text + year_suffix(day);
}

std::string friendly_span(Span span, Day today) {
  if (span.from == span.end) {
    std::string text = month_day(span.end);
    return span.end.year() == today.year() ? text : text + year_suffix(span.end);
  }
  std::string from = month_day(span.from);
  if (span.from.year() != span.end.year()) from += year_suffix(span.from);
  // The same month of the same year names only the day number of the end: May 4 and May 10 give
  // "May 4 to 10".
  std::string end = span.from.year() == span.end.year() && span.from.month() == span.end.month()
                        ? std::to_string(static_cast<unsigned>(span.end.day()))
                        : month_day(span.end);
  std::string text = from + " to " + end;
  // Traced for 2025-12-29 to 2026-01-04 with today in 2026: `from` gains ", 2025", the months
  // differ so `end` is "January 4", and the differing years add ", 2026".
  bool other_year = span.end.year() != today.year() || span.from.year() != span.end.year();
  return other_year ? text + year_suffix(span.end) : text;
}

}  // namespace hushlog::ui::report_dates
