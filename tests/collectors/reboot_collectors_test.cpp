/*
 * Tests the reboot collector, the reboot-pattern collector and the ISO boot time parser. The
 * reboot collector gets a BootTime from a callback and formats it with _boot_text. It stores a
 * reboot_detected row under today's date only when the boot differs from the one remembered in the
 * state file; when a boot id is present, the id decides. It stores the row before rewriting the
 * state file. The pattern collector counts reboot rows in a trailing window of days. From the
 * threshold on it writes one row per week, keyed by the week's closing Sunday, and records that
 * Sunday in the state file.
 */
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "collector_test_support.h"
#include "hushlog/collectors/reboot_pattern.h"
#include "hushlog/collectors/windows_reboot.h"
#include "hushlog/storage/sqlite_store.h"
#include "platform/error.h"

namespace hushlog {
namespace {

using collector_testing::clock_at;
using collector_testing::has_events_table;
using collector_testing::history_rows;
using collector_testing::moment;
using collector_testing::native_lines;
using collector_testing::read_bytes;
using collector_testing::TempDir;
using collector_testing::write_bytes;
using direct_row::DirectRow;

// Builds a boot at a local moment with the given microseconds and an optional UTC offset in
// seconds, and with no boot id.
platform::BootTime boot_at(const std::string& text, int microsecond,
                           std::optional<int> offset_seconds) {
  platform::BootTime boot{moment(text), offset_seconds, std::nullopt};
  boot.local.microsecond = microsecond;
  return boot;
}

TEST(BootText, WritesFractionAndOffsetOnlyWhenPresent) {
  // The fraction prints as six digits only when nonzero. The offset prints as sign, hours and
  // minutes, plus seconds when any remain: 3630 s is +01:00:30 and -19800 s is -05:30. Zero offset
  // prints +00:00, not Z.
  const std::pair<platform::BootTime, const char*> cases[] = {
      {boot_at("2025-03-03T08:15:42", 0, std::nullopt), "2025-03-03T08:15:42"},
      {boot_at("2025-03-03T08:15:42", 0, 7200), "2025-03-03T08:15:42+02:00"},
      {boot_at("2025-03-03T08:15:42", 123456, 7200), "2025-03-03T08:15:42.123456+02:00"},
      {boot_at("2025-03-03T08:15:42", 5, std::nullopt), "2025-03-03T08:15:42.000005"},
      {boot_at("2025-03-03T08:15:42", 0, 0), "2025-03-03T08:15:42+00:00"},
      {boot_at("2025-03-03T08:15:42", 0, -(5 * 3600 + 30 * 60)), "2025-03-03T08:15:42-05:30"},
      {boot_at("2025-03-03T08:15:42", 0, 3600 + 30), "2025-03-03T08:15:42+01:00:30"},
      {boot_at("2025-03-03T08:15:42", 0, -(3600 + 30)), "2025-03-03T08:15:42-01:00:30"},
  };
  for (const auto& [boot, want] : cases) EXPECT_EQ(windows_reboot::_boot_text(boot), want);
}

TEST(BootText, ReadsWhatTheBootQueryPrints) {
  // Fraction digits past six are dropped, not rounded: .9999999 keeps .999999 and .0000009 becomes
  // zero, so no fraction prints. Z or z means +00:00, a space and a decimal comma are accepted,
  // missing seconds read as :00, and +0530 reads as +05:30.
  const std::pair<const char*, const char*> cases[] = {
      // Round-trip format of a local time: seven fraction digits and the offset.
      {"2025-03-03T08:15:42.1234567+02:00", "2025-03-03T08:15:42.123456+02:00"},
      {"2025-03-03T08:15:42.9999999-05:30", "2025-03-03T08:15:42.999999-05:30"},
      {"2025-03-03T08:15:42.0000000+02:00", "2025-03-03T08:15:42+02:00"},
      {"2025-03-03T08:15:42.0000009+02:00", "2025-03-03T08:15:42+02:00"},
      {"2025-03-03T08:15:42.5Z", "2025-03-03T08:15:42.500000+00:00"},
      {"2025-03-03T08:15:42z", "2025-03-03T08:15:42+00:00"},
      {"2025-03-03T08:15:42", "2025-03-03T08:15:42"},
      {"2025-03-03 08:15:42,25", "2025-03-03T08:15:42.250000"},
      {"2025-03-03T08:15", "2025-03-03T08:15:00"},
      {"2025-03-03T08:15:42+0530", "2025-03-03T08:15:42+05:30"},
      {"2025-03-03T08:15:42+01:00:30", "2025-03-03T08:15:42+01:00:30"},
      {"2024-02-29T23:59:59+14:00", "2024-02-29T23:59:59+14:00"},
  };
  for (auto [text, want] : cases) {
    auto boot = platform::parse_iso_boot_time(text);
    ASSERT_TRUE(boot) << text;
    EXPECT_EQ(windows_reboot::_boot_text(*boot), want) << text;
  }
}

TEST(BootText, RejectsWhatIsNotAnIsoDateTime) {
  // Each must be rejected: a date without a time, any field out of range, an empty fraction, an
  // offset of 24 hours or with hours only, leading or trailing text, slashes, and year zero.
  const char* cases[] = {
      "",
      "   ",
      "2025-03-03",
      "2025-03-03T",
      "2025-02-29T08:15:42",
      "2025-13-01T08:15:42",
      "2025-03-03T24:00:00",
      "2025-03-03T08:60:00",
      "2025-03-03T08:15:60",
      "2025-03-03T08:15:42.",
      "2025-03-03T08:15:42+24:00",
      "2025-03-03T08:15:42+02",
      "2025-03-03T08:15:42+02:00 trailing",
      " 2025-03-03T08:15:42",
      "2025/03/03T08:15:42",
      "0000-01-01T00:00:00",
      "Monday, March 3, 2025 8:15:42 AM",
  };
  for (const char* text : cases) EXPECT_FALSE(platform::parse_iso_boot_time(text)) << text;
}

class RebootCollectorTest : public ::testing::Test {
 protected:
  // The state file is written into the directory passed as the second argument, resources_ here,
  // while the database lives apart under runtime_.
  void collect(std::optional<platform::BootTime> boot, const std::string& now) {
    windows_reboot::RebootOperations operations;
    operations.get_windows_last_boot_time = [boot] { return boot; };
    operations.clock = clock_at(now);
    windows_reboot::collect_reboot_event(db_, resources_.path(), operations);
  }

  TempDir resources_;
  TempDir runtime_;
  std::filesystem::path db_ = runtime_ / "Data" / "hushlog.db";
  std::filesystem::path state_ = resources_ / ".hushlog_state.json";
  // A fixed boot with a fraction and a +01:00 offset, so _boot_text prints it in full.
  platform::BootTime boot_ = boot_at("2026-12-10T07:30:05", 123456, 3600);
};

TEST_F(RebootCollectorTest, FirstRunStoresTheBootUnderTodayAndRemembersIt) {
  // The row's day and event id use today, 12-15, while its timestamp and data carry the boot time
  // five days earlier.
  collect(boot_, "2026-12-15T09:00:00");
  auto rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0],
            (DirectRow{"2026-12-15", "reboot:2026-12-15", "2026-12-10T07:30:05.123456+01:00",
                       "system", "reboot_detected", "info", "A system reboot was detected.",
                       R"({"boot_time": "2026-12-10T07:30:05.123456+01:00"})"}));
  EXPECT_EQ(
      read_bytes(state_),
      native_lines("{\n  \"windows:last_boot_time\": \"2026-12-10T07:30:05.123456+01:00\"\n}"));
}

TEST_F(RebootCollectorTest, TheSameBootIsNotStoredAgainNorTheStateRewritten) {
  // With the same boot text remembered, no row is added and the file is not rewritten, so its
  // extra key and single-line layout stay byte for byte.
  collect(boot_, "2026-12-15T09:00:00");
  const std::string state_text =
      R"({"windows:last_boot_time": "2026-12-10T07:30:05.123456+01:00", "a": 1})";
  write_bytes(state_, state_text);
  collect(boot_, "2026-12-16T09:00:00");
  EXPECT_EQ(history_rows(db_).size(), 1u);
  EXPECT_EQ(read_bytes(state_), state_text);
}

TEST_F(RebootCollectorTest, AMarkerThatIsNotTextIsComparedInItsTextForm) {
  // The number's text form differs from the boot text, so the boot counts as new and a row is
  // stored.
  write_bytes(state_, R"({"windows:last_boot_time": 20261210})");
  collect(boot_, "2026-12-15T09:00:00");
  EXPECT_EQ(history_rows(db_).size(), 1u);
}

// Linux works the boot moment out from the clock at each query, so a stepped clock moves it;
// the kernel's boot id stays the same until the next boot.
platform::BootTime named_boot_at(const std::string& text, const std::string& id) {
  // A whole-second boot at +01:00 carrying the given kernel boot id.
  platform::BootTime boot = boot_at(text, 0, 3600);
  boot.boot_id = id;
  return boot;
}

TEST_F(RebootCollectorTest, AClockStepWithinOneBootIsNoReboot) {
  collect(named_boot_at("2026-12-10T07:30:05", "id-1"), "2026-12-15T09:00:00");
  const std::string state_text = native_lines(
      "{\n  \"linux:boot_id\": \"id-1\",\n"
      "  \"windows:last_boot_time\": \"2026-12-10T07:30:05+01:00\"\n}");
  EXPECT_EQ(read_bytes(state_), state_text);
  // Moves of up to a minute either way under the same id add no row and leave the remembered time
  // unchanged in the state file.
  for (const char* moved : {"2026-12-10T07:30:06", "2026-12-10T07:31:04", "2026-12-10T07:29:06",
                            "2026-12-10T07:30:04"}) {
    collect(named_boot_at(moved, "id-1"), "2026-12-16T09:00:00");
    EXPECT_EQ(history_rows(db_).size(), 1u) << moved;
    EXPECT_EQ(read_bytes(state_), state_text) << moved;
  }
}

TEST_F(RebootCollectorTest, ANewBootIdIsOneReboot) {
  collect(named_boot_at("2026-12-10T07:30:05", "id-1"), "2026-12-15T09:00:00");
  // Even at the boot time last remembered, a new id is a new boot.
  for (const char* id : {"id-2", "id-3"}) {
    // id-2 at the remembered time is a new boot. Its shifted twin keeps the id and adds nothing.
    // id-3 on the same day replaces that day's row, so only two rows remain.
    collect(named_boot_at("2026-12-10T07:30:05", id), "2026-12-16T09:00:00");
    collect(named_boot_at("2026-12-10T07:30:06", id), "2026-12-16T09:30:00");
  }
  auto rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].event_id, "reboot:2026-12-16");
  EXPECT_EQ(rows[1].timestamp, "2026-12-10T07:30:05+01:00");
  // A new id on a new day adds a third row, and the state file now holds id-4 and its time.
  collect(named_boot_at("2026-12-16T12:00:00", "id-4"), "2026-12-17T09:00:00");
  rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].data_json, R"({"boot_time": "2026-12-16T12:00:00+01:00"})");
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"linux:boot_id\": \"id-4\",\n"
                         "  \"windows:last_boot_time\": \"2026-12-16T12:00:00+01:00\"\n}"));
}

// A marker written before boot ids were kept: the same boot text takes the id on, once, and
// later clock steps in that boot are then no reboot.
TEST_F(RebootCollectorTest, AMarkerWithoutABootIdTakesTheIdOfTheSameBoot) {
  // The remembered text matches this boot, so no row is stored; only the id is added. A later
  // 30-second shift under that id is then no reboot.
  write_bytes(state_, R"({"windows:last_boot_time": "2026-12-10T07:30:05+01:00"})");
  collect(named_boot_at("2026-12-10T07:30:05", "id-1"), "2026-12-15T09:00:00");
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"linux:boot_id\": \"id-1\",\n"
                         "  \"windows:last_boot_time\": \"2026-12-10T07:30:05+01:00\"\n}"));
  collect(named_boot_at("2026-12-10T07:30:35", "id-1"), "2026-12-15T10:00:00");
  EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(RebootCollectorTest, ANewBootOnTheSameDayReplacesThatDaysRow) {
  collect(boot_, "2026-12-15T09:00:00");
  // The same day's event id is reused, so the later boot overwrites the 12-15 row instead of
  // adding one.
  collect(boot_at("2026-12-15T10:00:00", 0, 3600), "2026-12-15T11:00:00");
  auto rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].timestamp, "2026-12-15T10:00:00+01:00");
  EXPECT_EQ(rows[0].data_json, R"({"boot_time": "2026-12-15T10:00:00+01:00"})");
}

TEST_F(RebootCollectorTest, AnUnknownBootTimeWritesNothing) {
  // An unknown boot time must create neither the database nor the state file.
  collect(std::nullopt, "2026-12-15T09:00:00");
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_FALSE(std::filesystem::exists(state_));
}

TEST_F(RebootCollectorTest, TheStateFileKeepsOtherKeysInSortedOrder) {
  // Keys not belonging to this collector survive the rewrite, and all keys come out sorted.
  write_bytes(state_, R"({"windows:last_boot_time": "old", "collector_x": "2026-12-14"})");
  collect(boot_, "2026-12-15T09:00:00");
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_x\": \"2026-12-14\",\n"
                         "  \"windows:last_boot_time\": \"2026-12-10T07:30:05.123456+01:00\"\n}"));
}

// Saving the marker before storing used to lose the boot for good when the store failed.
TEST_F(RebootCollectorTest, AFailedStoreLeavesTheBootForTheNextRun) {
  // With a directory at the database path the store fails. The expected text shows no state file
  // was written, so removing the directory lets the next run store the same boot.
  std::filesystem::create_directories(db_);  // a directory where the database file should be
  EXPECT_THROW(collect(boot_, "2026-12-15T09:00:00"), Error);
  EXPECT_EQ(read_bytes(state_), "<missing>");
  std::filesystem::remove(db_);
  collect(boot_, "2026-12-15T10:00:00");
  EXPECT_EQ(history_rows(db_).size(), 1u);
}

TEST_F(RebootCollectorTest, AFailedStateRewriteIsReportedAfterTheEventIsStored) {
  windows_reboot::RebootOperations operations;
  operations.get_windows_last_boot_time = [this] { return boot_; };
  operations.clock = clock_at("2026-12-15T09:00:00");
  // The state directory does not exist, so writing the state throws, yet the row is already in the
  // database.
  EXPECT_THROW(windows_reboot::collect_reboot_event(db_, resources_ / "gone", operations), Error);
  EXPECT_EQ(history_rows(db_).size(), 1u);
}

class RebootPatternTest : public ::testing::Test {
 protected:
  void reboot_on(const std::string& day, const std::string& source = "system") {
    // Inserts a reboot event for that day at 06:00 under the given source, filed under that day.
    Json event = windows_reboot::_reboot_event(day, day + "T06:00:00");
    event["source"] = source;
    sqlite_store::upsert_events(db_, day, {event});
  }
  std::optional<Json> collect(const std::string& now, int window_days = 7, int threshold = 3) {
    return reboot_pattern::collect_reboot_pattern_event(db_, state_, window_days, threshold,
                                                        clock_at(now));
  }
  // Calls the counting helper directly, with the window size and the fixed clock.
  std::int64_t count(const std::string& now, int days = 7) {
    return reboot_pattern::_count_reboots_last_n_days(db_, days, clock_at(now));
  }

  TempDir dir_;
  std::filesystem::path db_ = dir_ / "Data" / "hushlog.db";
  std::filesystem::path state_ = dir_ / ".hushlog_state.json";
};

TEST_F(RebootPatternTest, WeekEndDateIsTheSundayOnOrAfter) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-14", "2026-12-20"},  // Monday
      {"2026-12-16", "2026-12-20"},
      {"2026-12-20", "2026-12-20"},  // Sunday
      {"2026-12-28", "2027-01-03"},
  };
  // 2026-12-14 is a Monday and maps to 12-20; a Sunday maps to itself; 12-28 crosses into the next
  // year.
  for (auto [day, want] : cases) EXPECT_EQ(reboot_pattern::_week_end_date(*parse_day(day)), want);
}

TEST_F(RebootPatternTest, CountsTheWindowEndingTodayWhateverTheSource) {
  // Seven days ending 12-16 cover 12-10 to 12-16, so the 12-10 and 12-16 reboots count whatever
  // their source. Rows after today and rows of other types do not count. One day covers only
  // today, zero covers nothing, and eight days reach 12-09 for 3.
  reboot_on("2026-12-09");  // today minus 7: outside
  reboot_on("2026-12-10");  // today minus 6: inside
  reboot_on("2026-12-16", "manual");
  reboot_on("2026-12-17");  // after today
  Json other = windows_reboot::_reboot_event("2026-12-16", "x");
  other["id"] = "other";
  other["type"] = "disk_usage_change";
  sqlite_store::upsert_events(db_, "2026-12-16", {other});
  EXPECT_EQ(count("2026-12-16T12:00:00"), 2);
  EXPECT_EQ(count("2026-12-16T12:00:00", 1), 1);
  EXPECT_EQ(count("2026-12-16T12:00:00", 0), 0);
  EXPECT_EQ(count("2026-12-16T12:00:00", 8), 3);
}

// A new history (or one whose table no engine run created yet) used to fail every snapshot.
TEST_F(RebootPatternTest, AFreshDatabaseCountsNothingAndGetsItsTable) {
  // With no rows the collector returns nothing but leaves the events table behind, and writes no
  // state.
  EXPECT_FALSE(collect("2026-12-16T12:00:00"));
  EXPECT_TRUE(has_events_table(db_));
  EXPECT_FALSE(std::filesystem::exists(state_));
}

TEST_F(RebootPatternTest, ThreeRebootsMakeAPatternRowTwoDoNot) {
  // Two reboots stay below the threshold of 3; the third on 12-16 reaches it.
  reboot_on("2026-12-12");
  reboot_on("2026-12-14");
  EXPECT_FALSE(collect("2026-12-16T12:00:00"));
  reboot_on("2026-12-16");
  std::optional<Json> result = collect("2026-12-16T12:00:00");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(),
            R"({"type":"reboot_pattern_detected","summary":"There were several restarts over )"
            R"(the past week, which may explain brief interruptions.","data":{"reboots_7d":3,)"
            R"("window_days":7,"threshold":3}})");
  auto rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 4u);
  // The pattern row's day is today, but its id uses the week's closing Sunday, 12-20; the fourth
  // row follows the three reboot rows.
  EXPECT_EQ(rows[3], (DirectRow{"2026-12-16", "reboot_pattern:2026-12-20", "2026-12-16T12:00:00",
                                "collector", "reboot_pattern_detected", "info",
                                "There were several restarts over the past week, which may "
                                "explain brief interruptions.",
                                R"({"reboots_7d": 3, "window_days": 7, "threshold": 3})"}));
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\"\n}"));
}

TEST_F(RebootPatternTest, WritesAtMostOneRowPerWeek) {
  // Wednesday fires. Thursday and Sunday fall in the same week ending 12-20 and stay silent.
  // Monday 12-21 belongs to the week ending 12-27, and its window 12-15 to 12-21 holds four
  // reboots, so it fires again.
  for (const char* day : {"2026-12-14", "2026-12-15", "2026-12-16", "2026-12-19", "2026-12-21"}) {
    reboot_on(day);
  }
  EXPECT_TRUE(collect("2026-12-16T12:00:00"));   // Wednesday
  EXPECT_FALSE(collect("2026-12-17T12:00:00"));  // Thursday
  EXPECT_FALSE(collect("2026-12-20T23:00:00"));  // Sunday
  EXPECT_TRUE(collect("2026-12-21T08:00:00"));   // Monday of the next week
  auto rows = history_rows(db_);
  std::vector<std::string> pattern_ids;
  for (const auto& row : rows) {
    if (row.type == "reboot_pattern_detected") pattern_ids.push_back(row.event_id);
  }
  EXPECT_EQ(pattern_ids,
            (std::vector<std::string>{"reboot_pattern:2026-12-20", "reboot_pattern:2026-12-27"}));
}

TEST_F(RebootPatternTest, AnotherWorkingDirectoryDoesNotRepeatTheWeeksRow) {
  for (const char* day : {"2026-12-14", "2026-12-15", "2026-12-16"}) reboot_on(day);
  // The new state file has no marker, yet no row is added, because the database already holds this
  // week's pattern row. The marker is then written to the new file.
  ASSERT_TRUE(collect("2026-12-16T12:00:00"));
  state_ = dir_ / "elsewhere.json";
  EXPECT_FALSE(collect("2026-12-17T12:00:00"));
  EXPECT_EQ(history_rows(db_).size(), 4u);
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_reboot_pattern_last_week_end\": \"2026-12-20\"\n}"));
}

TEST_F(RebootPatternTest, TheThresholdAndWindowAreThoseGiven) {
  reboot_on("2026-12-16");
  // With a window of 2 days and a threshold of 1, a single reboot fires. The count keeps the key
  // reboots_7d whatever the window.
  std::optional<Json> result = collect("2026-12-16T12:00:00", 2, 1);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["data"].dump(), R"({"reboots_7d":1,"window_days":2,"threshold":1})");
}

}  // namespace
}  // namespace hushlog
