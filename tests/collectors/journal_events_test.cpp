/*
 * Tests that the journal collector turns journal entries into one history row per kind and day.
 * Each test writes real journal files through the journal_testing helpers, runs
 * collect_journal_events against a temporary database and state file with a fixed clock, then
 * checks the stored rows, the returned Json and the saved cursor. The fixture's collect puts the
 * files, the clock and the read limit into JournalOperations. The parameterized suite reruns the
 * main cases under three read limits, so each way of reading must find the same rows. Rows are
 * keyed by kind and day, so a later collect updates the day's row instead of adding one.
 */
#include "hushlog/collectors/journal_events.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "collector_test_support.h"
#include "hushlog/text/json_reader.h"
#include "journal_files.h"

namespace hushlog {
namespace {

namespace fs = std::filesystem;
using collector_testing::clock_at;
using collector_testing::history_rows;
using collector_testing::read_bytes;
using collector_testing::TempDir;
using collector_testing::write_bytes;
using direct_row::DirectRow;
using namespace journal_testing;

// A journal file built in the test, a history database and a state file beside it.
class JournalCollectorTest : public ::testing::Test {
 protected:
  // Every test builds its journal with systemd-journal-remote, so without that program there is
  // nothing to read and the test is skipped rather than failed.
  void SetUp() override {
    if (journal_remote_program().empty()) {
      GTEST_SKIP() << "systemd-journal-remote is not installed (make test-deps installs it)";
    }
  }

  // Runs one collection as of local time `now`. An empty `files` reads the fixture's journal. The
  // fixed clock makes "today" and its midnight start the same on every run. Returns what the
  // collector reports as written, which the tests below expect to hold one object per row created
  // or changed.
  Json collect(const std::string& now, const std::vector<fs::path>& files = {}) {
    journal_events::JournalOperations operations;
    operations.read_every_entry_limit = read_every_entry_limit_;
    operations.source.files = files.empty() ? std::vector<fs::path>{journal_} : files;
    operations.clock = clock_at(now);
    return journal_events::collect_journal_events(db_, state_, operations);
  }

  // A missing key yields an empty string, which the tests read as no cursor saved.
  std::string saved_cursor() const {
    Json state = parse_json(read_bytes(state_));
    return state.value(journal_events::STATE_KEY, std::string());
  }

  // Handed to the collector as read_every_entry_limit; the parameterized suite replaces it in
  // SetUp before any collect call.
  int read_every_entry_limit_ = journal_events::READ_EVERY_ENTRY_LIMIT;
  TempDir dir_;
  fs::path db_ = dir_ / "Data" / "hushlog.db";
  fs::path state_ = dir_ / ".hushlog_state.json";
  fs::path journal_ = dir_ / "system.journal";
};

// Reads take entries one by one, or through the journal's indexes, or switch midway; each
// way finds the same.
class JournalReadModes : public JournalCollectorTest, public ::testing::WithParamInterface<int> {
 protected:
  // The base SetUp runs first, so a missing program still marks the test skipped; the parameter
  // then replaces the default limit.
  void SetUp() override {
    JournalCollectorTest::SetUp();
    read_every_entry_limit_ = GetParam();
  }
};
// Three limits: the collector's own default, 0 and 3. The lambda gives each instance a readable
// name instead of its index.
INSTANTIATE_TEST_SUITE_P(Reads, JournalReadModes,
                         ::testing::Values(journal_events::READ_EVERY_ENTRY_LIMIT, 0, 3),
                         [](const auto& info) {
                           return info.param == 0   ? std::string("ThroughTheIndexes")
                                  : info.param == 3 ? std::string("SwitchingMidway")
                                                    : std::string("OneByOne");
                         });

// Builds the row the collector should store. The day is the date part of `time`, and the event id
// joins kind and day. For example, kind "oom_kill" at "2024-05-02T12:00:00" gives day "2024-05-02"
// and id "journal_oom_kill:2024-05-02". The source is always "journal".
DirectRow row(const std::string& kind, const std::string& time, const std::string& type,
              const std::string& severity, const std::string& summary,
              const std::string& data_json) {
  const std::string day = time.substr(0, 10);
  return {day, "journal_" + kind + ":" + day, time, "journal", type, severity, summary, data_json};
}

// The 2024-05-01 entry lies before midnight of the collect day, where a read without a cursor
// starts, so it makes no row. The trailing entries each mimic a rule but must be left out: a USB
// message, an optical drive error, a user-requested disconnect, a start-job line without the
// failure message id, and a program other than the kernel writing the kernel's words.
TEST_P(JournalReadModes, EachKindBecomesOneRowForTheDayAndNoiseIsLeftOut) {
  append_entries(
      journal_,
      {
          kernel("2024-05-01T22:00:00", "Out of memory: Killed process 7 (old) total-vm:1kB"),
          noise("2024-05-02T08:00:00", "cron", "(root) CMD (run-parts /etc/cron.hourly)"),
          service_failed("2024-05-02T08:10:00", "backup.service"),
          kernel("2024-05-02T08:20:00", "Out of memory: Killed process 1234 (chrome) total-vm:1kB"),
          coredump("2024-05-02T08:30:00", "gimp", "/usr/bin/gimp"),
          nm_state("2024-05-02T09:00:00", "wlan0", "activated", "unavailable", "carrier-changed"),
          nm_state("2024-05-02T09:00:45", "wlan0", "secondaries", "activated", "none"),
          kernel("2024-05-02T10:00:00", "I/O error, dev sda, sector 2048 op 0x0:(READ) flags 0x0"),
          kernel("2024-05-02T10:00:01", "I/O error, dev sda, sector 2056 op 0x0:(READ) flags 0x0"),
          service_failed("2024-05-02T11:00:00", "cups.service"),
          service_failed("2024-05-02T11:30:00", "backup.service"),
          {"2024-05-02T12:00:00",
           {{"_TRANSPORT", "journal"},
            {"MESSAGE_ID", journal_signals::UNIT_OOMD_KILL_ID},
            {"USER_UNIT", "app-firefox-42.scope"},
            {"MESSAGE", "app-firefox-42.scope: systemd-oomd killed 12 process(es) in this unit."}}},
          // Noise from the same sources.
          kernel("2024-05-02T12:10:00", "usb 1-1: new high-speed USB device number 3 using xhci"),
          kernel("2024-05-02T12:11:00", "I/O error, dev sr0, sector 0 op 0x0:(READ) flags 0x0"),
          nm_state("2024-05-02T12:12:00", "eth0", "activated", "deactivating", "user-requested"),
          noise("2024-05-02T12:13:00", "systemd", "Failed to start backup.service."),
          noise("2024-05-02T12:14:00", "logger", "Out of memory: Killed process 1 (init)"),
      });

  // No state file exists yet, so the read starts at midnight of 2024-05-02.
  Json written = collect("2024-05-02T18:00:00");

  // Expected rows are in event id order. A row's time is the last finding of its kind that day
  // (disk at 10:00:01, services at 11:30, memory at 12:00). The network row instead keeps when the
  // drop began; 09:00:00 to 09:00:45 gives 45 seconds. Services count 3 failures but name 2 units,
  // since backup.service failed twice. The kernel kill and the systemd-oomd kill of a scope both
  // count as memory kills.
  EXPECT_EQ(history_rows(db_),
            (std::vector<DirectRow>{
                row("app_crash", "2024-05-02T08:30:00", "app_crash", "notice",
                    "A program crashed today: gimp.", R"({"programs": ["gimp"], "count": 1})"),
                row("disk_error", "2024-05-02T10:00:01", "disk_error", "warning",
                    "The kernel reported 2 storage errors today on sda.",
                    R"({"device": "sda", "count": 2})"),
                row("network_disconnect", "2024-05-02T09:00:00", "network_disconnect", "notice",
                    "The network link on wlan0 dropped once today, for 45 seconds.",
                    R"({"interface": "wlan0", "count": 1, "duration_seconds": 45})"),
                row("oom_kill", "2024-05-02T12:00:00", "resource_warning", "warning",
                    "2 processes were stopped for lack of memory today: chrome, "
                    "app-firefox-42.scope.",
                    R"({"type": "memory_high", "processes": ["chrome", "app-firefox-42.scope"], )"
                    R"("count": 2})"),
                row("service_failed", "2024-05-02T11:30:00", "service_failed", "warning",
                    "2 services failed today: backup.service, cups.service.",
                    R"({"units": ["backup.service", "cups.service"], "count": 3})"),
            }));
  // All five rows are new, so all five are returned. The first is the service row, an object of
  // type, summary and the row's data.
  ASSERT_EQ(written.size(), 5u);
  EXPECT_EQ(written[0].dump(),
            R"({"type":"service_failed","summary":"2 services failed today: backup.service, )"
            R"(cups.service.","data":{"units":["backup.service","cups.service"],"count":3}})");
  EXPECT_FALSE(saved_cursor().empty());
}

// The first read ends on a cron tick after two findings; the second batch adds two failures after
// it.
TEST_P(JournalReadModes, ALaterReadAddsToTheDaysRowFromWhereTheLastOneStopped) {
  append_entries(journal_, {service_failed("2024-05-02T08:10:00", "backup.service"),
                            kernel("2024-05-02T08:20:00", "Out of memory: Killed process 1 (java)"),
                            noise("2024-05-02T08:30:00", "cron", "tick")});
  // Stores a service row with count 1 and a memory row; the saved cursor marks where the next read
  // resumes.
  collect("2024-05-02T09:00:00");
  std::string first_cursor = saved_cursor();
  append_entries(journal_, {service_failed("2024-05-02T10:00:00", "backup.service"),
                            noise("2024-05-02T10:01:00", "cron", "tick"),
                            service_failed("2024-05-02T10:05:00", "cups.service")});

  // Only entries after the cursor are read, so the earlier backup.service failure is counted once.
  // The count goes from 1 to 3 (backup again, cups new).
  Json written = collect("2024-05-02T11:00:00");

  // Only the service row changed, so only it is returned; the untouched memory row is not.
  ASSERT_EQ(written.size(), 1u);
  std::vector<DirectRow> rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].data_json, R"({"type": "memory_high", "processes": ["java"], "count": 1})");
  // The row's time moves to the latest failure, 10:05, while the day and event id stay.
  EXPECT_EQ(rows[1], row("service_failed", "2024-05-02T10:05:00", "service_failed", "warning",
                         "2 services failed today: backup.service, cups.service.",
                         R"({"units": ["backup.service", "cups.service"], "count": 3})"));
  EXPECT_NE(saved_cursor(), first_cursor);

  // Nothing new: nothing written, the cursor stays.
  std::string cursor = saved_cursor();
  // A read that finds nothing after the cursor writes nothing and leaves rows and cursor as they
  // were.
  EXPECT_TRUE(collect("2024-05-02T12:00:00").empty());
  EXPECT_EQ(history_rows(db_), rows);
  EXPECT_EQ(saved_cursor(), cursor);

  // Without a usable cursor (lost, unreadable, or another working directory's state file) the
  // read starts at midnight again, and what the rows already hold is not counted twice.
  for (const char* state : {"", R"({"collector_journal_cursor": "not a cursor"})"}) {
    // The empty string stands for a lost state file, removed here; the other value is a cursor the
    // journal cannot place.
    if (*state == '\0') {
      fs::remove(state_);
    } else {
      write_bytes(state_, state);
    }
    // Without a usable cursor the collector rereads from midnight and meets entries already in the
    // rows. It must neither raise a count nor return a row, and it ends up saving the same cursor
    // as before.
    EXPECT_TRUE(collect("2024-05-02T12:00:00").empty()) << state;
    EXPECT_EQ(history_rows(db_), rows) << state;
    EXPECT_EQ(saved_cursor(), cursor) << state;
  }
}

// A link drop starts at 23:59:30 on 05-02 and ends after midnight; a memory kill falls on each
// side of midnight.
TEST_P(JournalReadModes, FindingsGoToTheDayTheyHappenedAndADropKeepsItsFirstDay) {
  append_entries(journal_,
                 {nm_state("2024-05-02T23:59:30", "wlan0", "activated", "failed", "ssid-not-found"),
                  kernel("2024-05-02T23:59:50", "Out of memory: Killed process 9 (java)")});
  // At 23:59:55 the drop is still open when this collection ends.
  collect("2024-05-02T23:59:55");
  append_entries(journal_,
                 {kernel("2024-05-03T00:00:10", "Out of memory: Killed process 10 (java)"),
                  nm_state("2024-05-03T00:00:30", "wlan0", "ip-check", "activated", "none")});

  // This read sees wlan0 return at 00:00:30 (ip-check -> activated counts as up), closing a
  // 60-second drop.
  collect("2024-05-03T08:00:00");

  std::vector<DirectRow> rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 3u);
  // The drop is recorded on 05-02, the day it began, with its full 60 seconds. No 05-03 row is
  // made for its later part.
  EXPECT_EQ(rows[0], row("network_disconnect", "2024-05-02T23:59:30", "network_disconnect",
                         "notice", "The network link on wlan0 dropped once today, for 60 seconds.",
                         R"({"interface": "wlan0", "count": 1, "duration_seconds": 60})"));
  EXPECT_EQ(rows[1].event_id, "journal_oom_kill:2024-05-02");
  EXPECT_EQ(rows[1].data_json, R"({"type": "memory_high", "processes": ["java"], "count": 1})");
  // The 00:00:10 kill gets its own 05-03 row instead of raising the 05-02 count.
  EXPECT_EQ(rows[2].event_id, "journal_oom_kill:2024-05-03");
  EXPECT_EQ(rows[2].data_json, R"({"type": "memory_high", "processes": ["java"], "count": 1})");
}

// Kernel and systemd-networkd link messages, with one return logged in another boot.
TEST_F(JournalCollectorTest, LinkDropsOfTheKernelAndTheNetworkDaemonAcrossARestart) {
  // Prefix of an r8169 driver line; the interface name enp3s0 comes from it.
  const char* nic = "r8169 0000:03:00.0 enp3s0: ";
  append_entries(
      journal_,
      {
          kernel("2024-05-02T08:00:00", std::string(nic) + "Link is Down"),  // opened, no drop
          kernel("2024-05-02T08:00:04", std::string(nic) + "Link is Up - 1Gbps/Full"),
          kernel("2024-05-02T12:00:00", std::string(nic) + "Link is Down"),
          kernel("2024-05-02T12:02:30", std::string(nic) + "Link is Up - 1Gbps/Full"),
          networkd("2024-05-02T13:00:00", "eno1", "Lost carrier"),
          in_boot(networkd("2024-05-02T13:10:00", "eno1", "Gained carrier"), BOOT_B),
      });

  collect("2024-05-02T18:00:00");

  // The 08:00 Down has no earlier Up, so it is an interface being opened, not a drop. The 12:00 to
  // 12:02:30 drop lasts 150 seconds. The eno1 loss at 13:00 returns only in BOOT_B. It counts as a
  // drop, but its 10 minutes do not enter the longest drop, which stays 150 seconds, shown in the
  // summary as 2 minutes. The row time is the later drop's start.
  EXPECT_EQ(history_rows(db_),
            (std::vector<DirectRow>{row(
                "network_disconnect", "2024-05-02T13:00:00", "network_disconnect", "notice",
                "Network links on enp3s0, eno1 dropped 2 times today, the longest drop lasting 2 "
                "minutes.",
                R"({"interface": "enp3s0, eno1", "count": 2, "duration_seconds": 150})")}));
}

// Resuming after rotation: first with a cursor whose entry is gone, then with a cursor that cannot
// be read.
TEST_F(JournalCollectorTest, AGoneCursorResumesAfterItsPlaceAndAnUnreadableOneAtMidnight) {
  append_entries(journal_, {service_failed("2024-05-02T08:00:00", "backup.service"),
                            noise("2024-05-02T08:30:00", "cron", "tick")});
  // The read ends at the 08:30 cron tick, saving its cursor.
  collect("2024-05-02T09:00:00");
  // The journal after rotation and vacuuming: a file of its own, without the cursor's entry.
  fs::path later = dir_ / "later.journal";
  // The new file lacks the cursor's entry. It holds a crash at 07:00, before the cursor's place,
  // and a failure at 09:30, after it.
  append_entries(later, {coredump("2024-05-02T07:00:00", "early", "/usr/bin/early"),
                         service_failed("2024-05-02T09:30:00", "cups.service")});

  // The read resumes after the cursor's place, so the 07:00 crash is skipped and cups.service
  // raises the day's count from 1 to 2.
  collect("2024-05-02T10:00:00", {later});

  std::vector<DirectRow> rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].data_json, R"({"units": ["backup.service", "cups.service"], "count": 2})");

  // An unreadable cursor makes the read start at midnight. The 07:00 crash now gives a new
  // app_crash row, while cups.service, already in the service row, is not counted again and the
  // count stays 2.
  write_bytes(state_, R"({"collector_journal_cursor": "s=0;i=zz"})");
  collect("2024-05-02T10:00:00", {later});
  rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].data_json, R"({"programs": ["early"], "count": 1})");
  EXPECT_EQ(rows[1].data_json, R"({"units": ["backup.service", "cups.service"], "count": 2})");
}

TEST_F(JournalCollectorTest, ARowNamesAtMostTenButCountsAll) {
  std::vector<Entry> entries;
  for (int i = 0; i < 12; ++i) {
    char when[32];
    char unit[32];
    // Times 08:00 through 08:11 and units s0.service through s11.service, one failure each.
    std::snprintf(when, sizeof when, "2024-05-02T08:%02d:00", i);
    std::snprintf(unit, sizeof unit, "s%d.service", i);
    entries.push_back(service_failed(when, unit));
  }
  append_entries(journal_, entries);

  collect("2024-05-02T09:00:00");

  std::vector<DirectRow> rows = history_rows(db_);
  ASSERT_EQ(rows.size(), 1u);
  Json data = parse_json(rows[0].data_json);
  // The names keep the first units in order and stop at MAX_NAMES, ending at s9.service; the count
  // still covers all 12 failures.
  EXPECT_EQ(data["units"].size(), journal_events::MAX_NAMES);
  EXPECT_EQ(data["units"].back(), "s9.service");
  EXPECT_EQ(data["count"], 12);
  // The summary's number is how many units it names, 10, not the count of 12.
  EXPECT_TRUE(rows[0].summary.starts_with("10 services failed today: s0.service, s1.service"))
      << rows[0].summary;
}

// Given a file that does not exist or holds no journal data, the collector returns nothing and
// creates neither the database nor the state file.
TEST_F(JournalCollectorTest, AJournalThatCannotBeOpenedStoresNothing) {
  fs::path not_a_journal = dir_ / "notes.journal";
  write_bytes(not_a_journal, "not a journal at all");
  // Because neither attempt creates a file, the second file is tried from the same empty directory
  // as the first.
  for (const fs::path& file : {dir_ / "missing.journal", not_a_journal}) {
    EXPECT_TRUE(collect("2024-05-02T09:00:00", {file}).empty()) << file;
    EXPECT_FALSE(fs::exists(db_)) << file;
    EXPECT_FALSE(fs::exists(state_)) << file;
  }
}

}  // namespace
}  // namespace hushlog
