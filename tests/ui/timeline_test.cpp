/*
 * Tests the dashboard timeline: `parse_days` checks the window size, and `build_timeline` turns
 * the history database and report folders into one entry per day, oldest first. Each entry carries
 * severity counts, the highest severity, a reboot flag, the day's disk percent and whether a
 * report exists. The fixture points every root of a `paths::Layout` at one temporary folder. It
 * writes rows either through the store's upsert or through the collectors' raw insert, so
 * malformed data can reach the table. Several tests check that building only reads: the database
 * is never created, changed or given side files.
 */
#include "ui/timeline.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"
#include "platform/error.h"
#include "tests/temp_dir.h"

namespace hushlog::ui::timeline {
namespace {

namespace fs = std::filesystem;

TEST(ParseDays, AcceptsOnlyWholeNumbersInTheWindowRange) {
  // An absent parameter falls back to the 30-day default.
  EXPECT_EQ(parse_days(std::nullopt), 30);
  // Both bounds are probed on each side (6/7 and 90/91). A leading zero, sign, space, decimal
  // point, exponent, hex prefix, overflow or non-ASCII digit must each be refused.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"7", 7},
      {"30", 30},
      {"90", 90},
      {"45", 45},
      {"030", std::nullopt},
      {"6", std::nullopt},
      {"91", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"30.0", std::nullopt},
      {" 30", std::nullopt},
      {"30 ", std::nullopt},
      {"+30", std::nullopt},
      {"-30", std::nullopt},
      {"3e1", std::nullopt},
      {"0x1e", std::nullopt},
      {"0030", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"\xd9\xa3\xd9\xa0", std::nullopt},  // Arabic-Indic digits three and zero
  };
  for (const auto& [text, expected] : cases) {
    // The case's text is streamed so a failure names the input, since the loop keeps going after
    // one.
    EXPECT_EQ(parse_days(std::string(text)), expected) << "days=\"" << text << "\"";
  }
}

// Dereferences unchecked, so every test date must parse.
std::chrono::year_month_day day(const char* text) { return *parse_day(text); }

class Timeline : public ::testing::Test {
 protected:
  // Member order matters here: `dir_` is declared first, so its path exists before `layout_` uses
  // it, and `at_` is derived from the finished `layout_`.
  Timeline()
      : layout_{false, dir_.path(), dir_.path(), dir_.path()}, at_(paths::locations(layout_)) {}

  // Stores one event under `day` as an engine run or the reboot collector would.
  void store(const std::string& day, const std::string& id, const std::string& type,
             const std::string& severity, const std::string& timestamp,
             Json data = Json::object()) {
    Json event = {
        {"id", id},       {"timestamp", timestamp}, {"source", "manual"},     {"type", type},
        {"summary", "S"}, {"severity", severity},   {"data", std::move(data)}};
    // Writes a one-event batch for `day`.
    sqlite_store::upsert_events(at_.db_path, day, {event});
  }

  // Inserts a row with a raw data_json through the collectors' own insert into the table.
  void insert_raw(const std::string& day, const std::string& id, const std::string& type,
                  const std::string& timestamp, const std::string& data_json) {
    // Bypasses Json so a `data_json` that is not valid JSON, such as "{", can be stored. The id is
    // streamed to name a failed insert.
    EXPECT_TRUE(direct_row::_insert_event(
        at_.db_path, {day, id, timestamp, "collector", type, "info", "S", data_json}))
        << id;
  }

  void write_report(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    // The temporary stream writes and closes at the end of this statement.
    std::ofstream(dir / name) << "# Daily report\n";
  }

  // The entry for `day_text`, which must be in the timeline.
  static const Json& entry(const Json& timeline, const std::string& day_text) {
    for (const Json& e : timeline.at("days")) {
      if (e.at("day") == day_text) return e;
    }
    // On a missing day the failure is recorded, and a static empty object keeps the returned
    // reference valid after return.
    ADD_FAILURE() << day_text << " is not in the timeline";
    static const Json none = Json::object();
    return none;
  }

  testing::TempDir dir_;
  paths::Layout layout_;
  paths::Locations at_;
};

// A day with no usable rows: all three counts zero, nulls for severity and disk, and both flags
// false.
Json empty_entry(const std::string& day_text) {
  return Json::parse(R"({"day": ")" + day_text +
                     R"(", "counts": {"info": 0, "notice": 0, "warning": 0},
      "highest_severity": null, "reboot": false, "disk_percent": null, "has_report": false})");
}

TEST_F(Timeline, MissingDatabaseGivesEmptyDaysOldestFirstWithoutCreatingIt) {
  // The window crosses a leap day and a month end.
  Json timeline = build_timeline(layout_, 7, day("2024-03-03"));
  EXPECT_EQ(timeline.at("today"), "2024-03-03");
  EXPECT_EQ(timeline.at("window_days"), 7);
  Json expected = Json::array();
  for (const char* d : {"2024-02-26", "2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01",
                        "2024-03-02", "2024-03-03"}) {
    expected.push_back(empty_entry(d));
  }
  EXPECT_EQ(timeline.at("days"), expected);
  // Building must not create the runtime data folder.
  EXPECT_FALSE(fs::exists(at_.runtime_data_dir));

  // The upper bound of 90 yields 90 entries.
  EXPECT_EQ(build_timeline(layout_, 90, day("2024-03-03")).at("days").size(), 90u);
}

TEST_F(Timeline, DatabaseWithoutTheTableGivesEmptyDays) {
  // The reboot-pattern collector opens the file with default settings: an empty file results.
  fs::create_directories(at_.runtime_data_dir);
  // Leaves a zero-byte file with no tables.
  std::ofstream(at_.db_path).close();
  Json timeline = build_timeline(layout_, 7, day("2024-05-10"));
  // Index 6 is the last of seven entries, which is today.
  EXPECT_EQ(timeline.at("days").at(6), empty_entry("2024-05-10"));
  EXPECT_EQ(fs::file_size(at_.db_path), 0u);
}

TEST_F(Timeline, CountsSeveritiesAndRebootsPerDayWithinTheWindowOnly) {
  store("2024-05-08", "a", "network_disconnect", "info", "2024-05-08T09:00:00");
  store("2024-05-08", "b", "config_change", "notice", "2024-05-08T10:00:00");
  store("2024-05-08", "c", "resource_warning", "warning", "2024-05-08T11:00:00");
  store("2024-05-08", "d", "resource_warning", "warning", "2024-05-08T12:00:00");
  store("2024-05-09", "boot", "reboot_detected", "info", "2024-05-09T07:00:00",
        {{"boot_time", "2024-05-09T06:58:00"}});
  store("2024-05-09", "e", "config_change", "notice", "2024-05-09T08:00:00");
  // Severities outside the three, and rows of days outside the window, count nowhere.
  store("2024-05-09", "odd", "config_change", "Warning", "2024-05-09T09:00:00");
  store("2024-05-03", "old", "resource_warning", "warning", "2024-05-03T09:00:00");
  store("2024-05-11", "future", "reboot_detected", "warning", "2024-05-11T09:00:00");
  store("2024-05-10x", "bad-day", "reboot_detected", "warning", "2024-05-10T09:00:00");

  Json timeline = build_timeline(layout_, 7, day("2024-05-10"));
  ASSERT_EQ(timeline.at("days").size(), 7u);
  // The window runs from 05-10 back six days to 05-04, so the 05-03 and 05-11 rows fall outside.
  EXPECT_EQ(timeline.at("days").front().at("day"), "2024-05-04");

  const Json& warning_day = entry(timeline, "2024-05-08");
  // Both warnings of 05-08 count separately.
  EXPECT_EQ(warning_day.at("counts"), Json::parse(R"({"info": 1, "notice": 1, "warning": 2})"));
  EXPECT_EQ(warning_day.at("highest_severity"), "warning");
  EXPECT_EQ(warning_day.at("reboot"), false);

  const Json& reboot_day = entry(timeline, "2024-05-09");
  // The capitalised "Warning" row counts nowhere, so 05-09 keeps a warning count of 0 and its
  // highest severity is notice.
  EXPECT_EQ(reboot_day.at("counts"), Json::parse(R"({"info": 1, "notice": 1, "warning": 0})"));
  EXPECT_EQ(reboot_day.at("highest_severity"), "notice");
  EXPECT_EQ(reboot_day.at("reboot"), true);

  EXPECT_EQ(entry(timeline, "2024-05-10"), empty_entry("2024-05-10"));
  EXPECT_EQ(entry(timeline, "2024-05-04"), empty_entry("2024-05-04"));
}

TEST_F(Timeline, DiskPercentIsTheDaysLatestUsableReading) {
  // 05-06: the latest timestamp wins, whatever the order of storage; both disk types count.
  store("2024-05-06", "late", "disk_pressure_detected", "info", "2024-05-06T18:00:00",
        {{"current_percent", 88}, {"threshold_percent", 85}});
  store("2024-05-06", "early", "disk_usage_change", "notice", "2024-05-06T08:00:00",
        {{"current_percent", 81}, {"delta_percent", 2}});
  // 05-07: the latest reading holds no whole percent, so the one before it counts.
  store("2024-05-07", "usable", "disk_usage_change", "info", "2024-05-07T08:00:00",
        {{"current_percent", 83}});
  // 84.0 is a float, not a whole percent.
  store("2024-05-07", "float", "disk_usage_change", "info", "2024-05-07T09:00:00",
        {{"current_percent", 84.0}});
  insert_raw("2024-05-07", "broken", "disk_usage_change", "2024-05-07T10:00:00", "{");
  // 05-08: equal timestamps: the row stored last wins.
  insert_raw("2024-05-08", "first", "disk_usage_change", "2024-05-08T08:00:00",
             R"({"current_percent": 70})");
  // Same timestamp as "first", so storage order decides and 71 wins.
  insert_raw("2024-05-08", "second", "disk_usage_change", "2024-05-08T08:00:00",
             R"({"current_percent": 71})");
  // 05-09: nothing usable at all; other types' percentages are not disk readings.
  store("2024-05-09", "text", "disk_usage_change", "info", "2024-05-09T08:00:00",
        {{"current_percent", "90"}});
  store("2024-05-09", "flag", "disk_usage_change", "info", "2024-05-09T09:00:00",
        {{"current_percent", true}});
  store("2024-05-09", "range", "disk_usage_change", "info", "2024-05-09T10:00:00",
        {{"current_percent", 101}});
  store("2024-05-09", "cpu", "resource_warning", "warning", "2024-05-09T11:00:00",
        {{"current_percent", 99}});
  // 05-10: a reading without data.
  store("2024-05-10", "bare", "disk_usage_change", "notice", "2024-05-10T08:00:00");

  Json timeline = build_timeline(layout_, 7, day("2024-05-10"));
  std::vector<Json> series;
  for (const Json& e : timeline.at("days")) series.push_back(e.at("disk_percent"));
  // The series runs from 05-04 to 05-10: nothing on 04 and 05, then 88, 83, 71, and nothing usable
  // on 09 or 10.
  EXPECT_EQ(series, (std::vector<Json>{nullptr, nullptr, 88, 83, 71, nullptr, nullptr}));
  // Rows with unusable or broken data still count under their severity: usable, float and broken
  // make three.
  EXPECT_EQ(entry(timeline, "2024-05-07").at("counts").at("info"), 3);
}

TEST_F(Timeline, ReportsFromEitherArchiveFolderCount) {
  write_report(at_.daily_reports_dir, "2024-05-08.md");
  write_report(at_.daily_archive_dir, "2024-05-09.md");
  // Only .md files count, and the weekly folder and a folder named like a report do not.
  write_report(at_.daily_archive_dir, "2024-05-10.txt");
  write_report(at_.weekly_reports_dir, "2024-05-07.md");
  fs::create_directories(at_.daily_reports_dir / "2024-05-06.md");

  Json timeline = build_timeline(layout_, 7, day("2024-05-10"));
  std::vector<std::string> with_report;
  for (const Json& e : timeline.at("days")) {
    if (e.at("has_report") == true) with_report.push_back(e.at("day"));
  }
  EXPECT_EQ(with_report, (std::vector<std::string>{"2024-05-08", "2024-05-09"}));
}

TEST_F(Timeline, UnreadableDatabaseThrowsNamingTheFile) {
  fs::create_directories(at_.runtime_data_dir);
  // 4096 bytes with no SQLite header.
  std::ofstream(at_.db_path) << std::string(4096, 'x');
  try {
    build_timeline(layout_, 30, day("2024-05-10"));
    FAIL() << "expected an error";
  } catch (const Error& e) {
    const std::string message = e.what();
    // `rfind` from position 0 checks that the message starts with the labelled path.
    EXPECT_EQ(message.rfind("history database '" + at_.db_path.string() + "': ", 0), 0u) << message;
    // SQLite's own reason is kept after the prefix.
    EXPECT_NE(message.find("not a database"), std::string::npos) << message;
  }
}

// No journal, no schema statement, no change of the file: the connection only reads.
TEST_F(Timeline, ReadsWithoutWritingTheFile) {
  store("2024-05-10", "a", "config_change", "notice", "2024-05-10T08:00:00");
  // The timestamp is taken after the store so any later write would change it.
  const auto written = fs::last_write_time(at_.db_path);
  Json timeline = build_timeline(layout_, 7, day("2024-05-10"));
  EXPECT_EQ(fs::last_write_time(at_.db_path), written);
  EXPECT_EQ(entry(timeline, "2024-05-10").at("counts").at("notice"), 1);
  // The listing must be exactly the database file.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(at_.runtime_data_dir), {}),
            std::vector<fs::path>{at_.db_path});
}

TEST_F(Timeline, ReadsCommittedRowsBesideAnOpenWrite) {
  store("2024-05-10", "a", "config_change", "notice", "2024-05-10T08:00:00");
  // A second connection opens an uncommitted transaction, which the `SQLite::Transaction` rolls
  // back when it goes out of scope.
  SQLite::Database writer(at_.db_path.string(), SQLite::OPEN_READWRITE);
  SQLite::Transaction open_write(writer);
  // Values follow the column order used by `insert_raw`: day, id, timestamp, source, type,
  // severity, summary, data.
  writer.exec(
      "INSERT INTO events VALUES ('2024-05-10', 'b', 'T', 'manual', 'resource_warning', "
      "'warning', 'S', '{}')");
  Json timeline = build_timeline(layout_, 7, day("2024-05-10"));
  // The uncommitted warning row is invisible, and the read neither blocks nor fails.
  EXPECT_EQ(entry(timeline, "2024-05-10").at("highest_severity"), "notice");
}

TEST_F(Timeline, RefusesAnEmptyWindow) {
  // A zero-day window throws instead of returning an empty list.
  EXPECT_THROW(build_timeline(layout_, 0, day("2024-05-10")), Error);
}

}  // namespace
}  // namespace hushlog::ui::timeline
