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

  // Which reports the stories were read from, so that the page can say so.
  bool day_found = false;    // selected_day named an archived daily report, and it was read
  bool week_found = false;   // the same for selected_week
  std::string daily_title;   // the title of the daily report read (ReportContent::title)
  std::string weekly_title;  // the same for the weekly report
};

}  // namespace hushlog::ui
