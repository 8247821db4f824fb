/*
 * Tests how collectors write history. Clock-based date helpers feed _insert_event, which adds one
 * row to the SQLite events table, creating the file, directory and table as needed and leaving an
 * existing event id alone. _report_once pairs that insert with a per-finding marker in a state
 * file, so each period is reported once. The tests also cover recovery when either write fails or
 * the state file is lost.
 */
#include "hushlog/collectors/direct_row.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <thread>

#include "collector_test_support.h"
#include "hushlog/collectors/state_file.h"
#include "platform/error.h"

namespace hushlog::direct_row {
namespace {

using collector_testing::clock_at;
using collector_testing::has_events_table;
using collector_testing::history_rows;
using collector_testing::native_lines;
using collector_testing::read_bytes;
using collector_testing::TempDir;
using collector_testing::write_bytes;

// The aggregate order is day, event_id, timestamp, source, type, severity, summary, data_json, the
// same order history_rows reads the columns.
DirectRow sample_row(const std::string& event_id) {
  return {"2026-12-15",
          event_id,
          "2026-12-15T10:00:00",
          "collector",
          "disk_pressure_detected",
          "info",
          "Storage on the main drive is fairly full.",
          R"({"current_percent": 90})"};
}

// The clock is stopped, so _today_iso gives its date part and _now_iso gives the full moment to
// the second.
TEST(CollectorTime, TodayAndNowComeFromTheClock) {
  Clock clock = clock_at("2026-03-05T07:08:09");
  EXPECT_EQ(_today_iso(clock), "2026-03-05");
  EXPECT_EQ(_now_iso(clock), "2026-03-05T07:08:09");
}

class DirectRowTest : public ::testing::Test {
 protected:
  // dir_ is declared first so it exists before db_ and state_ are built from it. db_ sits in a
  // "Data" subdirectory that does not exist yet, so the insert must create it.
  TempDir dir_;
  std::filesystem::path db_ = dir_ / "Data" / "hushlog.db";
  std::filesystem::path state_ = dir_ / state_file::STATE_FILE;
};

TEST_F(DirectRowTest, InsertCreatesAMissingDatabaseWithItsTable) {
  EXPECT_TRUE(_insert_event(db_, sample_row("disk_pressure:2026-12-15")));
  EXPECT_EQ(history_rows(db_), std::vector<DirectRow>{sample_row("disk_pressure:2026-12-15")});
}

// The database file already holds an unrelated table, and the insert must add the events table
// beside it.
TEST_F(DirectRowTest, InsertGivesATablelessDatabaseItsTable) {
  std::filesystem::create_directories(db_.parent_path());
  {
    SQLite::Database other(db_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    other.exec("CREATE TABLE notes (text TEXT)");
  }
  EXPECT_TRUE(_insert_event(db_, sample_row("disk_pressure:2026-12-15")));
  EXPECT_EQ(history_rows(db_).size(), 1u);
}

// The event id alone decides a duplicate. A changed summary and a changed day both return false
// and leave the first row exactly as stored.
TEST_F(DirectRowTest, AnEventIdAlreadyStoredIsLeftAsItIs) {
  ASSERT_TRUE(_insert_event(db_, sample_row("reboot_pattern:2026-12-20")));
  DirectRow again = sample_row("reboot_pattern:2026-12-20");
  again.summary = "another summary";
  EXPECT_FALSE(_insert_event(db_, again));
  again.day = "2026-12-16";  // later in the same week
  EXPECT_FALSE(_insert_event(db_, again));
  EXPECT_EQ(history_rows(db_), std::vector<DirectRow>{sample_row("reboot_pattern:2026-12-20")});
}

// The 4096 bytes of 'x' do not form a SQLite database. The resulting Error must begin with
// "history database '{path}': ".
TEST_F(DirectRowTest, DatabaseFailuresNameTheDatabase) {
  std::filesystem::create_directories(db_.parent_path());
  write_bytes(db_, std::string(4096, 'x'));
  try {
    _insert_event(db_, sample_row("disk_pressure:2026-12-15"));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("history database '" + db_.string() + "': ", 0), 0u)
        << e.what();
  }
}

// A second connection holds the write lock with BEGIN IMMEDIATE for about 300 ms. The insert has
// to wait for the COMMIT instead of throwing, and both rows end up stored.
TEST_F(DirectRowTest, InsertWaitsForAnotherWritersLock) {
  ASSERT_TRUE(_insert_event(db_, sample_row("a:1")));
  SQLite::Database other(db_.string(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
  });
  EXPECT_NO_THROW(_insert_event(db_, sample_row("b:1")));
  release.join();
  EXPECT_EQ(history_rows(db_).size(), 2u);
}

class ReportOnceTest : public DirectRowTest {
 protected:
  std::optional<Json> report(const std::string& period_key, const std::string& now) {
    // The fields are the state-file key, the period key, the event id prefix, the type, the
    // summary and the data. The expected row below shows the id built as prefix ":" period key,
    // here "reboot_pattern:2026-12-20".
    Finding finding{"collector_reboot_pattern_last_week_end",
                    period_key,
                    "reboot_pattern",
                    "reboot_pattern_detected",
                    "There were several restarts over the past week.",
                    Json::object()};
    finding.data["reboots_7d"] = 3;
    finding.data["window_days"] = 7;
    finding.data["threshold"] = 3;
    return _report_once(db_, state_, finding, clock_at(now));
  }
};

TEST_F(ReportOnceTest, FirstReportWritesTheRowTheMarkerAndReturnsTheResult) {
  // The returned JSON holds only type, summary and data. The row takes its day and timestamp from
  // the clock, not from the period key, and gets source "collector" and severity "info". data_json
  // keeps the key order with ", " and ": " separators. The state file maps the key to the period
  // with two-space indentation.
  std::optional<Json> result = report("2026-12-20", "2026-12-16T09:30:00");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(),
            R"({"type":"reboot_pattern_detected","summary":"There were several restarts over )"
            R"(the past week.","data":{"reboots_7d":3,"window_days":7,"threshold":3}})");
  const DirectRow want{"2026-12-16",
                       "reboot_pattern:2026-12-20",
                       "2026-12-16T09:30:00",
                       "collector",
                       "reboot_pattern_detected",
                       "info",
                       "There were several restarts over the past week.",
                       R"({"reboots_7d": 3, "window_days": 7, "threshold": 3})"};
  EXPECT_EQ(history_rows(db_), std::vector<DirectRow>{want});
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\"\n}"));
}

// A marker equal to the period returns nothing. The state bytes stay as written, and the database
// is not even created.
TEST_F(ReportOnceTest, TheSamePeriodIsReportedOnceWithoutTouchingTheStateFile) {
  const std::string state_text =
      R"({"other": 1, "collector_reboot_pattern_last_week_end": "2026-12-20"})";
  write_bytes(state_, state_text);
  EXPECT_FALSE(report("2026-12-20", "2026-12-17T09:30:00"));
  EXPECT_EQ(read_bytes(state_), state_text);
  EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(ReportOnceTest, AnotherPeriodIsReportedAgain) {
  write_bytes(state_, R"({"collector_reboot_pattern_last_week_end": "2026-12-13", "other": 1})");
  // A marker for an older period is replaced by the new one, and the unrelated "other" key
  // survives the rewrite.
  EXPECT_TRUE(report("2026-12-20", "2026-12-14T09:30:00"));
  EXPECT_EQ(
      read_bytes(state_),
      native_lines(
          "{\n  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\",\n  \"other\": 1\n}"));
}

TEST_F(ReportOnceTest, AMarkerThatIsNotTextNeverMatches) {
  // The marker is a number, so it never equals the text period key and the finding is reported.
  write_bytes(state_, R"({"collector_reboot_pattern_last_week_end": 20261220})");
  EXPECT_TRUE(report("2026-12-20", "2026-12-14T09:30:00"));
}

// A lost state file used to make every later run of the period fail on the primary key.
TEST_F(ReportOnceTest, ALostStateFileDoesNotFailThePeriodAlreadyReported) {
  // After the state file is removed, the row is still in the database. Both later calls return
  // false and add no row, yet the marker is written again.
  ASSERT_TRUE(report("2026-12-20", "2026-12-16T09:30:00"));
  std::filesystem::remove(state_);
  EXPECT_FALSE(report("2026-12-20", "2026-12-16T11:00:00"));
  EXPECT_FALSE(report("2026-12-20", "2026-12-18T11:00:00"));
  EXPECT_EQ(history_rows(db_).size(), 1u);
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\"\n}"));
}

TEST_F(ReportOnceTest, AStateFileThatIsNotAnObjectIsReplaced) {
  // A state file holding an array is replaced by an object with only the marker.
  write_bytes(state_, "[1, 2]");
  EXPECT_TRUE(report("2026-12-20", "2026-12-16T09:30:00"));
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\"\n}"));
}

TEST_F(ReportOnceTest, AFailedInsertLeavesTheMarkerUnwritten) {
  // With a directory where the database should be, the insert throws before any marker is written,
  // so the state file is never created.
  std::filesystem::create_directories(db_);  // a directory where the database file should be
  EXPECT_THROW(report("2026-12-20", "2026-12-16T09:30:00"), Error);
  EXPECT_EQ(read_bytes(state_), "<missing>");
}

TEST_F(ReportOnceTest, AFailedStateWriteKeepsTheRowAndTheNextRunRecovers) {
  // The state file's parent directory does not exist, so the row is stored and then the state
  // write throws. The next run with a usable path finds the row, returns false and still records
  // the marker.
  std::filesystem::path lost_state = dir_ / "missing" / state_file::STATE_FILE;
  Finding finding{"collector_x", "2026-12-16", "x", "x_detected", "X.", Json::object()};
  EXPECT_THROW(_report_once(db_, lost_state, finding, clock_at("2026-12-16T09:00:00")), Error);
  EXPECT_EQ(history_rows(db_).size(), 1u);
  EXPECT_FALSE(_report_once(db_, state_, finding, clock_at("2026-12-16T10:00:00")));
  EXPECT_EQ(read_bytes(state_), native_lines("{\n  \"collector_x\": \"2026-12-16\"\n}"));
}

}  // namespace
}  // namespace hushlog::direct_row
