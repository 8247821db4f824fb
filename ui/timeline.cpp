#include "ui/timeline.h"

namespace hushlog::ui::timeline {

std::optional<int> parse_days(const std::optional<std::string>& days) {
  if (!days) return DEFAULT_DAYS;
  return std::nullopt;
}

Json build_timeline(const paths::Layout&, int, std::chrono::year_month_day) {
  return Json::object();
}

}  // namespace hushlog::ui::timeline
