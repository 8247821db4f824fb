/*
 * Checks how runs build history across days. Two cli helpers are called directly: one for the disk
 * growth streak and one for the weekly story lines. The HistoryRun fixture writes day files and
 * runs the engine several times against one --db file, then compares the printed DB summary and
 * the report text. A run with a bad date, or with plain text at the database path, must throw
 * Error and leave no report behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"
#include "hushlog/cli.h"
#include "hushlog/storage/sqlite_store.h"
#include "platform/error.h"

namespace hushlog {
namespace {

using testing::EngineRunTest;
using testing::native_lines;
using Days = std::vector<std::pair<std::string, std::int64_t>>;

TEST(HistoryStreak, CountsTheRunOfDailyRisesEndingAtTheLatestDay) {
  // Expected counts: none or one day gives 0, and rising consecutive days give their number. Days
  // given out of order are sorted first. A flat last step (52 then 52) gives 1. A missing day
  // (05-02 to 05-04) restarts the run, so only 05-04 and 05-05 count, giving 2. The leap day
  // 2024-02-29 keeps 02-28 to 03-01 consecutive, giving 3. A date that does not parse gives 1.
  const std::pair<Days, std::int64_t> cases[] = {
      {{}, 0},
      {{{"2024-05-01", 50}}, 0},
      {{{"2024-05-01", 50}, {"2024-05-02", 51}}, 2},
      {{{"2024-05-01", 50}, {"2024-05-02", 51}, {"2024-05-03", 52}}, 3},
      {{{"2024-05-03", 52}, {"2024-05-01", 50}, {"2024-05-02", 51}}, 3},  // sorted first
      {{{"2024-05-01", 50}, {"2024-05-02", 51}, {"2024-05-03", 52}, {"2024-05-04", 52}}, 1},
      {{{"2024-05-01", 50}, {"2024-05-02", 51}, {"2024-05-04", 52}, {"2024-05-05", 53}}, 2},
      {{{"2024-02-28", 10}, {"2024-02-29", 11}, {"2024-03-01", 12}}, 3},
      {{{"2024-05-01", 50}, {"not-a-day", 60}}, 1},
  };
  for (const auto& [days, want] : cases) {
    EXPECT_EQ(cli::_compute_disk_growth_streak(days), want) << days.size();
  }
}

TEST(HistoryWeekStory, LinesInTheirFixedOrder) {
  Json warning = {{"severity", "WARNING"}};
  Json counts = {{"network_disconnect", 3}, {"pulsewell_resource_warning", 3}};
  // The lines come in a fixed order: first the review line that the WARNING event brings, then
  // network, then load, then the disk streak with its day count.
  EXPECT_EQ(
      cli::_build_week_story(counts, {{"disk_growth_streak_days", 4}}, Events{warning}),
      (std::vector<std::string>{"A few changes this week may need review.",
                                "There were repeated brief network interruptions during the week.",
                                "Heavier system load was detected multiple times this week.",
                                "Disk usage increased steadily over the last 4 days."}));
  // Three network drops on their own are enough for the network line.
  EXPECT_EQ(cli::_build_week_story({{"network_disconnect", 3}}, Json::object(), Events{}),
            (std::vector<std::string>{
                "There were repeated brief network interruptions during the week."}));
  // Two drops are not enough; with nothing else to tell, the story falls back to its single
  // no-change line.
  EXPECT_EQ(
      cli::_build_week_story({{"network_disconnect", 2}}, Json::object(), Events{}),
      (std::vector<std::string>{"No meaningful changes detected this week. No action needed."}));
}

class HistoryRun : public EngineRunTest {
 protected:
  // Wraps raw event JSON in a day document; an empty `events` string gives an empty array.
  void write_day(const std::string& name, const std::string& date, const std::string& events) {
    write(name, R"({"date": ")" + date + R"(", "events": [)" + events + "]}");
  }
  static std::string disk(const std::string& id, int percent) {
    return R"({"id": ")" + id + R"(", "timestamp": "t", "source": "manual",
      "type": "disk_usage_change", "summary": "Disk changed.", "severity": "info",
      "data": {"current_percent": )" +
           std::to_string(percent) + "}}";
  }
};

// Without a date the run still exits 0 but stores nothing. The summary shows unknown-date and
// None, no Recent lines are printed, and neither the database nor weekly_report.md is created even
// with --weekly.
TEST_F(HistoryRun, DatabaseLinesWithoutADate) {
  write("e.json", R"({"events": []})");
  auto result = run({"--events", "e.json", "--output", "r.md", "--db", "h.db", "--weekly"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Wrote: r.md\nDB: h.db\nStored rows (this run): 0\n"
                            "Stored events for unknown-date: None\nTotal events in DB: None\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Recent"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "h.db"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "weekly_report.md"));
}

TEST_F(HistoryRun, StreakAcrossDaysAndRepeatedRuns) {
  write_day("d1.json", "2024-05-01", disk("a", 50));
  write_day("d2.json", "2024-05-02", disk("a", 51));
  write_day("d3.json", "2024-05-03", disk("a", 52));
  run({"--events", "d1.json", "--output", "r.md", "--db", "data/h.db"});
  run({"--events", "d2.json", "--output", "r.md", "--db", "data/h.db"});
  auto third = run({"--events", "d3.json", "--output", "r.md", "--db", "data/h.db"});
  // Running the same day again prints the same lines, so a second store of 2024-05-03 keeps 1 row
  // for that day and 3 in total.
  auto again = run({"--events", "d3.json", "--output", "r.md", "--db", "data/h.db"});
  EXPECT_EQ(third.out.substr(third.out.find("DB:")),
            "DB: data/h.db\nStored rows (this run): 1\nStored events for 2024-05-03: 1\n"
            "Total events in DB: 3\nRecent (7d) network_disconnect: 0\n"
            "Recent (7d) pulsewell resource_warning: 0\nDisk growth streak (days): 3\n");
  EXPECT_EQ(again.out, third.out);

  // With no --output the weekly run writes weekly_report.md for the seven days ending at the
  // file's date, 2024-04-27 to 2024-05-03, and its story takes the streak of 3 from the database.
  auto weekly = run({"--events", "d3.json", "--db", "data/h.db", "--weekly", "--debug"});
  EXPECT_EQ(weekly.out,
            "Week: 2024-04-27 to 2024-05-03\nWrote: weekly_report.md\nDB: data/h.db\n"
            "Total events in DB: 3\n");
  EXPECT_EQ(read("weekly_report.md"),
            native_lines(
                "# Hushlog Weekly Report \u2014 2024-04-27 to 2024-05-03\n\n## Week\u2019s Story\n"
                "Disk usage increased steadily over the last 3 days.\n\n## Notable Patterns\n"
                "- Disk usage change (now 50%).\n\n## Suggested Actions\n- None\n"));
}

TEST_F(HistoryRun, RecentCountsDriveTheNetworkAdvice) {
  std::string drops;
  for (int i = 0; i < 3; ++i) {
    write_day("n" + std::to_string(i) + ".json", "2024-05-0" + std::to_string(i + 1),
              R"({"id": "n", "timestamp": "t", "source": "manual", "type": "network_disconnect",
                  "summary": "Drop.", "severity": "info"})");
    run({"--events", "n" + std::to_string(i) + ".json", "--output", "r.md", "--db", "h.db"});
  }
  write_day("empty.json", "2024-05-04", "");
  auto result = run({"--events", "empty.json", "--output", "r.md", "--db", "h.db"});
  // The count of 3 comes from the stored days, not from the empty current file. It brings the
  // router advice into the daily report and the network line into the weekly story.
  EXPECT_NE(result.out.find("Recent (7d) network_disconnect: 3\n"), std::string::npos);
  EXPECT_NE(read("r.md").find("- If network drops continue, restart your router"),
            std::string::npos);
  auto weekly = run({"--events", "empty.json", "--db", "h.db", "--weekly"});
  EXPECT_EQ(weekly.status, 0);
  EXPECT_NE(
      read("weekly_report.md")
          .find(native_lines("There were repeated brief network interruptions during the week.\n")),
      std::string::npos);
}

TEST_F(HistoryRun, InvalidRunDateStoresNothing) {
  // Rejected dates: an impossible day, an unpadded month and day, a bare number, and null.
  const char* dates[] = {R"("2024-02-30")", R"("2024-5-1")", "20240105", "null"};
  for (const char* date : dates) {
    write("e.json", std::string(R"({"date": )") + date + R"(, "events": [])");
    // Each bad date throws before anything is written, so neither h.db nor r.md exists afterwards.
    EXPECT_THROW(run({"--events", "e.json", "--output", "r.md", "--db", "h.db"}), Error) << date;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "h.db")) << date;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "r.md")) << date;
  }
}

TEST_F(HistoryRun, DatabaseThatIsNotADatabaseFailsTheRun) {
  write("h.db", "this is not an SQLite database, just text that is long enough to matter......");
  write_day("e.json", "2024-05-01", disk("a", 50));
  // Text at the database path makes the run throw, and the report is not written.
  EXPECT_THROW(run({"--events", "e.json", "--output", "r.md", "--db", "h.db"}), Error);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "r.md"));
}

}  // namespace
}  // namespace hushlog
