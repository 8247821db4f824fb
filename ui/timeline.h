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
std::optional<int> parse_days(const std::optional<std::string>& days);

// Returns the timeline of the `days` days ending on `today` for `layout`: one entry per day,
// oldest first. A missing database gives empty days. Throws Error when the database exists
// but cannot be read.
Json build_timeline(const paths::Layout& layout, int days, std::chrono::year_month_day today);

}  // namespace hushlog::ui::timeline
