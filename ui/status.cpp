#include "ui/status.h"

#include <initializer_list>
#include <string_view>

#include "hushlog/text/unicode.h"

namespace hushlog::ui::status {

namespace {

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

StatusResult derive_status_from_text(const std::vector<std::string>& daily_lines,
                                     const std::vector<std::string>& weekly_lines) {
  // Joined with LF, a phrase split over two lines is not found.
  std::string joined;
  bool first = true;
  for (const auto* lines : {&daily_lines, &weekly_lines}) {
    for (const std::string& line : *lines) {
      if (!first) joined += '\n';
      joined += line;
      first = false;
    }
  }
  std::string text = to_lower(joined);
  // The engine's own story for a warning day never says "warning": it opens with "A change was
  // detected that may need review." (and its weekly story says the same words).
  bool warning = contains_any(text, {"warning", "may need review"});
  bool pattern = contains_any(text, {"steadily", "over the last", "over the past", "multi-day"});
  bool action = contains_any(text, {"suggested action"});

  if (warning && pattern) {
    return {"Attention recommended", "A notable change appeared alongside a multi-day pattern."};
  }
  if (warning && action) {
    return {"Attention recommended",
            "A notable change appeared and a follow-up action was suggested."};
  }
  if (pattern && action) {
    return {"Attention recommended",
            "A multi-day pattern appeared and a follow-up action was suggested."};
  }
  if (warning) return {"Worth a review", "A notable change appeared in the latest reports."};
  if (pattern) return {"Worth a review", "A multi-day pattern was detected in recent activity."};
  if (action) {
    return {"Worth a review", "A follow-up action was suggested based on recent changes."};
  }
  return {"All clear", "No notable changes were detected in the latest reports."};
}

}  // namespace hushlog::ui::status
