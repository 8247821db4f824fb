// The records that the dashboard's home page is built from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hushlog::ui {

inline constexpr const char* SOURCE_NOTE = "Generated locally from system reports";

// What the home page shows of the reports: stories, actions and the archive keys to pick from.
struct NarrativeBundle {
  std::vector<std::string> todays_story;
  std::vector<std::string> weeks_story;
  std::vector<std::string> suggested_actions;
  std::string source_note = SOURCE_NOTE;
  std::vector<std::string> available_days;
  std::optional<std::string> selected_day;
  std::vector<std::string> available_weeks;
  std::optional<std::string> selected_week;
};

}  // namespace hushlog::ui
