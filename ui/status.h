// Derives the dashboard's one-phrase status from the daily and weekly story lines.
#pragma once

#include <string>
#include <vector>

namespace hushlog::ui::status {

struct StatusResult {
  std::string label;
  std::string reason;
};

// Returns the status for the story lines: "All clear", "Worth a review" or "Attention
// recommended" with its reason, by the first of the seven rules that holds. Never throws.
StatusResult derive_status_from_text(const std::vector<std::string>& daily_lines,
                                     const std::vector<std::string>& weekly_lines);

}  // namespace hushlog::ui::status
