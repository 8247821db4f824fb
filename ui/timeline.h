// The overview's timeline: what each of the last weeks' days held, from the history database.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "hushlog/json.h"
#include "ui/paths.h"

namespace hushlog::ui::timeline {

inline constexpr int DEFAULT_DAYS = 30;
inline constexpr int MIN_DAYS = 7;
inline constexpr int MAX_DAYS = 90;

// Returns the window length that the `days` query parameter asks for: DEFAULT_DAYS when it is
// absent, the number when it is a whole number from MIN_DAYS to MAX_DAYS, none otherwise.
// A whole number is ASCII digits without a leading zero; a sign, white space, a fraction, a
// leading zero ("030") or the empty string make the value invalid.
std::optional<int> parse_days(const std::optional<std::string>& days);

// Returns the timeline of the `days` days ending on `today` for `layout`: one entry per day,
// oldest first. A missing database gives empty days. Throws Error when the database exists
// but cannot be read.
//
// The object holds `today` (day string), `window_days` and `days`, a list of entries with
// `day`, `counts` (`info`, `notice`, `warning`), `highest_severity` (the highest severity
// counted, or null), `reboot` (a reboot_detected row exists), `disk_percent` (the fill level
// in whole percent of the day's latest disk_usage_change or disk_pressure_detected row that
// holds one, or null) and `has_report` (an archived daily report exists for the day).
Json build_timeline(const paths::Layout& layout, int days, std::chrono::year_month_day today);

}  // namespace hushlog::ui::timeline
