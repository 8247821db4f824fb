/*
 * Tests three daily machine collectors: long uptime, disk pressure and installed updates. Each
 * runs through an operations struct whose callbacks the tests set to fixed answers, plus a fixed
 * clock. A collector that fires returns its event, writes one row to a history database and
 * records the day in a state file shared by all collectors under a per-collector key. A later run
 * on the same day stays silent. The tests also cover the boot time parser and the disk percentage
 * rounding used by two of them.
 */
#include <gtest/gtest.h>

#include "collector_test_support.h"
#include "hushlog/collectors/disk_pressure.h"
#include "hushlog/collectors/long_uptime.h"
#include "hushlog/collectors/windows_updates.h"
#include "platform/error.h"

namespace hushlog {
namespace {

using collector_testing::clock_at;
using collector_testing::history_rows;
using collector_testing::moment;
using collector_testing::native_lines;
using collector_testing::read_bytes;
using collector_testing::TempDir;
using collector_testing::write_bytes;
using direct_row::DirectRow;

// The database sits in a Data subdirectory and the state file at the temporary directory's root;
// neither exists when a test starts.
class MachineCollectorTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::filesystem::path db_ = dir_ / "Data" / "hushlog.db";
  std::filesystem::path state_ = dir_ / ".hushlog_state.json";
};

// ---- long uptime

TEST(ShellBootTime, ReadsTheFirstFourteenDigits) {
  // Only the first fourteen characters are read, as year, month, day, hour, minute and second. A
  // fraction, an offset or any other tail after them is ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"20250303081542.500000+060", "2025-03-03T08:15:42"},
      {"20250303081542", "2025-03-03T08:15:42"},
      {"20240229235959 and anything", "2024-02-29T23:59:59"},
  };
  for (auto [text, want] : cases) {
    auto parsed = long_uptime::_parse_windows_datetime(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(seconds_timestamp(*parsed), want) << text;
  }
}

TEST(ShellBootTime, RejectsShortNonDigitAndImpossibleTexts) {
  // Every case must fail. The cases cover text that is short or has separators or letters, and
  // each calendar or clock field out of range in turn, including 29 February in a non-leap year
  // and year zero.
  const char* cases[] = {
      "",
      "2025030308154",                     // 13 characters
      "2025030308154x",                    // not all digits
      "2025-03-03T08:15:42",               // separators
      "Monday, March 3, 2025 8:15:42 AM",  // a culture's long form
      "20250229081542",                    // no 29 February in 2025
      "20251303081542",
      "20250303241542",
      "20250303086042",
      "20250303081560",
      "00000101000000",
  };
  for (const char* text : cases) EXPECT_FALSE(long_uptime::_parse_windows_datetime(text)) << text;
}

class LongUptimeTest : public MachineCollectorTest {
 protected:
  // A null boot makes the callback report the boot time as unknown; now fixes the clock the
  // collector reads for today and for the row's timestamp.
  std::optional<Json> collect(std::optional<std::string> boot, const std::string& now) {
    long_uptime::LongUptimeOperations operations;
    operations.get_last_boot_time_local = [boot]() -> std::optional<platform::LocalDateTime> {
      if (!boot) return std::nullopt;
      return moment(*boot);
    };
    operations.clock = clock_at(now);
    return long_uptime::collect_long_uptime_event(db_, state_, operations);
  }
};

TEST_F(LongUptimeTest, WholeDaysDecideTheRowAndItsSummary) {
  const char* extended = "This device has been running continuously for an extended period.";
  const char* long_while = "This device has been running continuously for quite a while.";
  struct Case {
    const char* boot;
    const char* now;
    std::optional<int> days;
    const char* summary;
  };
  // Only whole days count. 2026-12-01T10:00:01 to 2026-12-15T10:00:00 is 13 days 23:59:59, so
  // nothing is written, while exactly 14 days is. Up to 28 days the summary says "extended period"
  // and from 30 days "quite a while". A boot after now writes nothing.
  const Case cases[] = {
      {"2026-12-01T10:00:01", "2026-12-15T10:00:00", std::nullopt, nullptr},  // 13 d 23:59:59
      {"2026-12-01T11:00:00", "2026-12-15T10:00:00", std::nullopt, nullptr},  // 13 d 23 h
      {"2026-12-01T10:00:00", "2026-12-15T10:00:00", 14, extended},
      {"2026-11-16T10:00:01", "2026-12-15T10:00:00", 28, extended},
      {"2026-11-15T10:00:00", "2026-12-15T10:00:00", 30, long_while},
      {"2025-12-15T10:00:00", "2026-12-15T10:00:00", 365, long_while},
      {"2026-12-16T10:00:00", "2026-12-15T10:00:00", std::nullopt, nullptr},  // in the future
  };
  int run = 0;
  for (const Case& c : cases) {
    // Each case gets its own database and no state file, so an earlier case's row or day marker
    // cannot silence it.
    db_ = dir_ / ("history-" + std::to_string(++run) + ".db");
    std::filesystem::remove(state_);
    std::optional<Json> result = collect(c.boot, c.now);
    ASSERT_EQ(result.has_value(), c.days.has_value()) << c.boot;
    if (!result) continue;
    EXPECT_EQ((*result)["summary"], c.summary) << c.boot;
    EXPECT_EQ((*result)["data"], Json({{"uptime_days", *c.days}})) << c.boot;
  }
}

TEST_F(LongUptimeTest, WritesOneRowADay) {
  // The second run on 12-15 is silenced by the day marker even with the same uptime. The run on
  // 12-16 writes again.
  ASSERT_TRUE(collect("2026-11-01T08:00:00", "2026-12-15T09:00:00"));
  EXPECT_FALSE(collect("2026-11-01T08:00:00", "2026-12-15T18:00:00"));
  ASSERT_TRUE(collect("2026-11-01T08:00:00", "2026-12-16T09:00:00"));
  auto rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 2u);
  // Row fields are day, event id (collector name plus day), timestamp from the clock, source,
  // type, severity, summary and data. The 44 days are from 11-01 08:00 to 12-15 09:00: 30 days of
  // November plus 14.
  EXPECT_EQ(rows[0], (DirectRow{"2026-12-15", "long_uptime:2026-12-15", "2026-12-15T09:00:00",
                                "collector", "long_uptime_detected", "info",
                                "This device has been running continuously for quite a while.",
                                R"({"uptime_days": 44})"}));
  // The state file holds the last emitted day in two-space indented JSON; native_lines converts
  // the expected line endings to the platform's.
  EXPECT_EQ(read_bytes(state_),
            native_lines("{\n  \"collector_long_uptime_last_emitted_date\": \"2026-12-16\"\n}"));
}

TEST_F(LongUptimeTest, AnUnknownBootTimeWritesNothing) {
  // An unknown boot time must leave both files uncreated.
  EXPECT_FALSE(collect(std::nullopt, "2026-12-15T09:00:00"));
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_FALSE(std::filesystem::exists(state_));
}

// ---- disk pressure

TEST(DiskUsedPercent, RoundsHalvesToEvenAndStaysWithinBounds) {
  struct Case {
    std::uint64_t total;
    std::uint64_t free;
    int percent;
  };
  // The used share is (total - free) / total * 100, rounded half to even: 169/200 is 84.5 and
  // gives 84, 171/200 is 85.5 and gives 86, and 7/8 is 87.5 and gives 88. A zero total gives 0,
  // free above total gives 0, and a total of 2^62 with 2^61 free still gives 50.
  const Case cases[] = {
      {200, 31, 84},              // 84.5
      {200, 29, 86},              // 85.5
      {200, 30, 85}, {8, 1, 88},  // 87.5
      {0, 0, 0},     {0, 5, 0},     {100, 0, 100},
      {100, 100, 0}, {100, 150, 0}, {std::uint64_t{1} << 62, std::uint64_t{1} << 61, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disk_pressure::_used_percent({c.total, c.free}), c.percent)
        << c.total << " bytes, " << c.free << " free";
  }
}

class DiskPressureTest : public MachineCollectorTest {
 protected:
  std::optional<Json> collect(platform::VolumeSpace space, const std::string& now,
                              int threshold = disk_pressure::DEFAULT_THRESHOLD_PERCENT) {
    disk_pressure::DiskPressureOperations operations;
    // The drive root is fixed, and volume_space records each path it is asked about in asked_ so
    // tests can check the measure was taken.
    operations.get_system_drive_root = [] { return std::filesystem::path("D:\\"); };
    operations.volume_space = [this, space](const std::filesystem::path& path) {
      asked_.push_back(path.string());
      return space;
    };
    operations.clock = clock_at(now);
    return disk_pressure::collect_disk_pressure_event(db_, threshold, state_, operations);
  }
  std::vector<std::string> asked_;
};

TEST_F(DiskPressureTest, ReportsTheSystemDriveFromTheThresholdOn) {
  // At the default threshold, 84% gives no event and 86% does; both calls query the same drive
  // root.
  EXPECT_FALSE(collect({200, 31}, "2026-12-15T09:00:00"));
  std::optional<Json> result = collect({200, 29}, "2026-12-15T09:00:00");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(),
            R"({"type":"disk_pressure_detected","summary":"Storage on the main drive is fairly )"
            R"(full.","data":{"current_percent":86,"threshold_percent":85}})");
  EXPECT_EQ(asked_, (std::vector<std::string>{"D:\\", "D:\\"}));
  const DirectRow want{"2026-12-15",
                       "disk_pressure:2026-12-15",
                       "2026-12-15T09:00:00",
                       "collector",
                       "disk_pressure_detected",
                       "info",
                       "Storage on the main drive is fairly full.",
                       R"({"current_percent": 86, "threshold_percent": 85})"};
  EXPECT_EQ(history_rows(db_), std::vector<DirectRow>{want});
}

TEST_F(DiskPressureTest, ALevelEqualToTheThresholdCounts) {
  // 85% meets the default 85 exactly and counts. The later calls fall on 12-16, so the 12-15
  // marker does not block them. At a threshold of 90, 89% is below and 90% counts.
  EXPECT_TRUE(collect({200, 30}, "2026-12-15T09:00:00"));
  EXPECT_FALSE(collect({100, 11}, "2026-12-16T09:00:00", 90));
  std::optional<Json> result = collect({100, 10}, "2026-12-16T09:00:00", 90);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["data"].dump(), R"({"current_percent":90,"threshold_percent":90})");
}

TEST_F(DiskPressureTest, AVolumeOfNoSizeIsNotFull) {
  // A zero-size volume comes out as 0%, below any threshold in use here.
  EXPECT_FALSE(collect({0, 0}, "2026-12-15T09:00:00"));
}

TEST_F(DiskPressureTest, TodaysMarkerSilencesOnlyThisCollector) {
  // The marker sits under the disk collector's own key, so the update collector run below, on the
  // same day and state file, still emits.
  write_bytes(state_, R"({"collector_disk_pressure_last_emitted_date": "2026-12-15"})");
  EXPECT_FALSE(collect({100, 1}, "2026-12-15T09:00:00"));
  // The volume is measured before the day marker is checked, so a silenced run still queries it
  // once.
  EXPECT_EQ(asked_.size(), 1u) << "the measure is still taken";
  windows_updates::UpdateOperations updates;
  updates.query_update_success_count = [](auto) { return std::optional<std::int64_t>(1); };
  updates.clock = clock_at("2026-12-15T09:00:00");
  EXPECT_TRUE(windows_updates::collect_windows_updates_event(db_, state_, updates));
}

TEST_F(DiskPressureTest, AnUnreadableVolumeFailsTheCollector) {
  disk_pressure::DiskPressureOperations operations;
  // An Error thrown while reading the volume leaves the collector as the same Error type rather
  // than being swallowed as "no event".
  operations.volume_space = [](const std::filesystem::path&) -> platform::VolumeSpace {
    throw Error("cannot read the size of volume 'Q:\\': The device is not ready");
  };
  operations.clock = clock_at("2026-12-15T09:00:00");
  EXPECT_THROW(disk_pressure::collect_disk_pressure_event(db_, 85, state_, operations), Error);
}

// ---- updates

class UpdatesTest : public MachineCollectorTest {
 protected:
  std::optional<Json> collect(std::optional<std::int64_t> count, const std::string& now) {
    windows_updates::UpdateOperations operations;
    // Each query records the day it asks about, formatted as text, so the test can see that
    // silenced runs still query.
    operations.query_update_success_count = [this, count](std::chrono::year_month_day day) {
      asked_.push_back(format_day(day));
      return count;
    };
    operations.clock = clock_at(now);
    return windows_updates::collect_windows_updates_event(db_, state_, operations);
  }
  std::vector<std::string> asked_;
};

TEST_F(UpdatesTest, NoCountOrNoneAboveZeroWritesNothing) {
  // A missing, zero or negative count gives no event, and the database is never created.
  const std::optional<std::int64_t> cases[] = {std::nullopt, 0, -1};
  for (const auto& count : cases) EXPECT_FALSE(collect(count, "2026-12-15T09:00:00"));
  EXPECT_FALSE(std::filesystem::exists(db_));
}

TEST_F(UpdatesTest, CountsTodaysInstallationsOnceADay) {
  // Two installs on 12-15 give an event. A later run that day is silenced though the count is 5,
  // and 12-16 fires again. asked_ shows all three runs queried their own day.
  std::optional<Json> result = collect(2, "2026-12-15T09:00:00");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(),
            R"({"type":"windows_updates_installed","summary":"System updates were installed )"
            R"(recently. This may explain minor changes in behavior or restarts.",)"
            R"("data":{"installs_today":2}})");
  EXPECT_FALSE(collect(5, "2026-12-15T17:00:00"));
  EXPECT_TRUE(collect(1, "2026-12-16T09:00:00"));
  EXPECT_EQ(asked_, (std::vector<std::string>{"2026-12-15", "2026-12-15", "2026-12-16"}));
  auto rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (DirectRow{"2026-12-15", "windows_updates:2026-12-15", "2026-12-15T09:00:00",
                                "collector", "windows_updates_installed", "info",
                                "System updates were installed recently. This may explain minor "
                                "changes in behavior or restarts.",
                                R"({"installs_today": 2})"}));
}

}  // namespace
}  // namespace hushlog
