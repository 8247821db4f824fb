#include "ui/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hushlog::ui::status {
namespace {

using Lines = std::vector<std::string>;

struct StatusCase {
  const char* what;
  Lines daily;
  Lines weekly;
  std::string label;
  std::string reason;
};

const char* ATTENTION = "Attention recommended";
const char* REVIEW = "Worth a review";

TEST(DeriveStatus, FirstRuleThatHoldsGivesLabelAndReason) {
  const StatusCase cases[] = {
      {"nothing", {}, {}, "All clear", "No notable changes were detected in the latest reports."},
      {"quiet lines",
       {"No meaningful changes detected. No action needed."},
       {"No meaningful changes detected this week. No action needed."},
       "All clear",
       "No notable changes were detected in the latest reports."},
      {"warning inside a longer word",
       {"Two warnings were raised."},
       {},
       REVIEW,
       "A notable change appeared in the latest reports."},
      {"warning in capitals in the weekly story",
       {},
       {"A WARNING-level event."},
       REVIEW,
       "A notable change appeared in the latest reports."},
      {"disk-growth streak line",
       {"Disk usage has grown steadily over the last 3 days."},
       {},
       REVIEW,
       "A multi-day pattern was detected in recent activity."},
      {"over the past",
       {},
       {"Restarts happened over the past week."},
       REVIEW,
       "A multi-day pattern was detected in recent activity."},
      {"multi-day",
       {"A Multi-Day trend."},
       {},
       REVIEW,
       "A multi-day pattern was detected in recent activity."},
      {"suggested actions alone",
       {"See the suggested actions below."},
       {},
       REVIEW,
       "A follow-up action was suggested based on recent changes."},
      {"network drops over several days with a weekly warning",
       {"There were brief network interruptions over the last several days."},
       {"One Warning this week."},
       ATTENTION,
       "A notable change appeared alongside a multi-day pattern."},
      {"warning and action",
       {"A warning was raised.", "A Suggested Action follows."},
       {},
       ATTENTION,
       "A notable change appeared and a follow-up action was suggested."},
      {"pattern and action",
       {"Growing steadily."},
       {"suggested action: clean up."},
       ATTENTION,
       "A multi-day pattern appeared and a follow-up action was suggested."},
      {"all three flags",
       {"warning", "steadily"},
       {"suggested action"},
       ATTENTION,
       "A notable change appeared alongside a multi-day pattern."},
      {"a phrase split over two lines does not count",
       {"Usage rose over the"},
       {"last days."},
       "All clear",
       "No notable changes were detected in the latest reports."},
      {"split between the two lists does not count either",
       {"suggested"},
       {"action"},
       "All clear",
       "No notable changes were detected in the latest reports."},
      {"capitals whose lower case is not ASCII make no word",
       {"WARN\u0130NG", "\u1E9Eteadily"},
       {},
       "All clear",
       "No notable changes were detected in the latest reports."},
      {"fallback story bullet of a warning",
       {"- [warning] Disk nearly full (source: manual)", "- None"},
       {},
       REVIEW,
       "A notable change appeared in the latest reports."},
  };
  for (const auto& c : cases) {
    StatusResult result = derive_status_from_text(c.daily, c.weekly);
    EXPECT_EQ(result.label, c.label) << c.what;
    EXPECT_EQ(result.reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace hushlog::ui::status
