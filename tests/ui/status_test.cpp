/*
 * Tests derive_status_from_text, which turns the story lines of the daily and weekly reports into
 * a label and a reason. The table shows three flags, each found within one line of either list and
 * folded for case in ASCII only: the word warning, a multi-day phrase and a suggested action. No
 * flag gives All clear, one gives Worth a review, and two or more give Attention recommended, with
 * a reason naming the flags. The fixture cases run the real engine on events, read its reports
 * back through the reader, and check the status of warning, multi-day and quiet days.
 */
#include "ui/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hushlog/json.h"
#include "tests/cli_fixture.h"
#include "ui/reader.h"

namespace hushlog::ui::status {
namespace {

using Lines = std::vector<std::string>;

// One table row: what names the case in failure output, daily and weekly hold the story lines, and
// label and reason are the expected result.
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
  // When all three flags hold, the warning-with-pattern reason is given, so that pair wins over
  // either pair with an action. The multi-day phrases shown are steadily, over the past, over the
  // last and multi-day.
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

// The status of the reports that the engine itself writes for a day's events, with the history
// of the days before.
class EngineWrittenReports : public testing::EngineRunTest {
 protected:
  // Runs the daily engine with the history database for `day` and its `events`.
  void run_day(const std::string& day, const std::vector<Json>& events) {
    // Each day rewrites events.json but keeps history.db, so a later day sees the history of
    // earlier ones.
    write("events.json", Json{{"date", day}, {"events", Json(events)}}.dump());
    // The daily engine run must exit with status 0.
    ASSERT_EQ(run({"--events", "events.json", "--db", "history.db", "--output", "daily_report.md"})
                  .status,
              0);
  }
  // The status of the last daily report, with the week's report when `with_week`.
  StatusResult status(bool with_week) {
    // The weekly run gets no --output, so its report is read from weekly_report.md in the fixture
    // folder. It uses the last day's events.json and the same history.
    Lines weekly;
    if (with_week) {
      EXPECT_EQ(run({"--events", "events.json", "--db", "history.db", "--weekly"}).status, 0);
      weekly = reader::load_weekly_report(dir_ / "weekly_report.md").story_lines;
    }
    // Only the story lines of each report feed the status.
    return derive_status_from_text(reader::load_daily_report(dir_ / "daily_report.md").story_lines,
                                   weekly);
  }
};

// Every event is stamped 09:00 on its day, comes from the manual source and carries an interface
// in its data.
Json event(const std::string& id, const std::string& day, const std::string& type,
           const std::string& severity, const std::string& summary) {
  return Json{{"id", id},
              {"timestamp", day + "T09:00:00"},
              {"source", "manual"},
              {"type", type},
              {"severity", severity},
              {"summary", summary},
              {"data", Json{{"interface", "Wi-Fi"}}}};
}

const char* FIREWALL = "The firewall was switched off by an installer.";

// A warning event makes the story mention a warning, with or without the week's report, and raises
// no other flag.
TEST_F(EngineWrittenReports, AWarningDayIsNeverAllClear) {
  run_day("2024-05-10", {event("w1", "2024-05-10", "config_change", "warning", FIREWALL)});
  for (bool with_week : {false, true}) {
    StatusResult result = status(with_week);
    EXPECT_EQ(result.label, REVIEW) << with_week;
    EXPECT_EQ(result.reason, "A notable change appeared in the latest reports.") << with_week;
  }
}

TEST_F(EngineWrittenReports, AWarningAfterDaysOfNetworkDropsNeedsAttention) {
  // Drops on the two days before build the multi-day pattern in the history.
  for (const char* day : {"2024-05-08", "2024-05-09"}) {
    run_day(day, {event(std::string("n") + day, day, "network_disconnect", "notice", "Drop.")});
  }
  // The last day adds a warning to a third drop, so two flags hold at once.
  run_day("2024-05-10", {event("w1", "2024-05-10", "config_change", "warning", FIREWALL),
                         event("n10", "2024-05-10", "network_disconnect", "notice", "Drop.")});
  StatusResult result = status(true);
  EXPECT_EQ(result.label, ATTENTION);
  EXPECT_EQ(result.reason, "A notable change appeared alongside a multi-day pattern.");
}

// Info and notice changes raise no flag in either report.
TEST_F(EngineWrittenReports, AQuietDayStaysAllClear) {
  run_day("2024-05-10",
          {event("c1", "2024-05-10", "config_change", "info", "A setting changed."),
           event("c2", "2024-05-10", "config_change", "notice", "A default changed.")});
  for (bool with_week : {false, true}) {
    StatusResult result = status(with_week);
    EXPECT_EQ(result.label, "All clear") << with_week;
    EXPECT_EQ(result.reason, "No notable changes were detected in the latest reports.")
        << with_week;
  }
}

}  // namespace
}  // namespace hushlog::ui::status
