// The collectors fed the exact text that their Windows queries print, through the same reading
// the Windows build runs, with the query programs replaced.
#include <gtest/gtest.h>

#include "collector_test_support.h"
#include "hushlog/collectors/long_uptime.h"
#include "hushlog/collectors/windows_reboot.h"
#include "hushlog/collectors/windows_updates.h"
#include "platform/boot_time.h"
#include "platform/error.h"
#include "platform/update_log.h"

namespace hushlog {
namespace {

using collector_testing::clock_at;
using collector_testing::history_rows;
using collector_testing::native_lines;
using collector_testing::read_bytes;
using collector_testing::TempDir;
using direct_row::DirectRow;

// What a query program left behind, and the arguments it was started with.
struct FakeQuery {
  // Returned unchanged by every call unless missing is set.
  platform::ProcessResult result;
  bool missing = false;  // the program cannot be started
  // Every call's argument list is recorded before anything else, so the count reads one even when
  // the start fails.
  std::vector<std::vector<std::string>> asked{};

  platform::QueryRunner runner() {
    // The lambda captures this, so the FakeQuery must outlive the runner; each test keeps it alive
    // across the whole collect call.
    return [this](const std::vector<std::string>& arguments) {
      asked.push_back(arguments);
      // Throwing the project's Error stands for a program that cannot be started; the collectors
      // must swallow it and write nothing.
      if (missing) throw Error("cannot start 'powershell': The system cannot find the file");
      return result;
    };
  }
};

// The fields run status, timed-out flag, standard output, error output, as the timed-out cases
// below spell out with a null status and true.
platform::ProcessResult printed(std::string out, int status = 0, std::string err = "") {
  return {status, false, std::move(out), std::move(err)};
}

class WindowsQueryOutputTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // The Data folder does not exist beforehand, so its absence after a test shows that the
  // collector never opened the database.
  std::filesystem::path db_ = dir_ / "Data" / "hushlog.db";
  // The reboot collector is given dir_ itself, so this is where its state file lands.
  std::filesystem::path state_ = dir_ / ".hushlog_state.json";
};

// ---- reboot: PowerShell's CIM boot time in the round-trip form

class RebootQueryTest : public WindowsQueryOutputTest {
 protected:
  void collect(FakeQuery& query) {
    windows_reboot::RebootOperations operations;
    // Only the program runner is replaced; the parsing of PowerShell's output is the real code.
    operations.get_windows_last_boot_time = [&query] {
      return platform::boot_time_from_query(query.runner());
    };
    // With the clock fixed at 2025-03-05, the row's date is 2025-03-05 and its id is
    // reboot:2025-03-05.
    operations.clock = clock_at("2025-03-05T09:00:00");
    windows_reboot::collect_reboot_event(db_, dir_.path(), operations);
  }
};

TEST_F(RebootQueryTest, StoresTheBootThatPowerShellPrints) {
  FakeQuery query{printed("2025-03-03T08:15:42.1234567+02:00\r\n")};
  collect(query);
  ASSERT_EQ(query.asked.size(), 1u);
  EXPECT_EQ(query.asked[0],
            (std::vector<std::string>{
                "powershell", "-NoProfile", "-Command",
                "(Get-CimInstance Win32_OperatingSystem).LastBootUpTime.ToString('o')"}));
  // The seven-digit fraction .1234567 is stored cut to six digits, .123456, with the +02:00 offset
  // kept and the CRLF dropped.
  const DirectRow want{"2025-03-05",
                       "reboot:2025-03-05",
                       "2025-03-03T08:15:42.123456+02:00",
                       "system",
                       "reboot_detected",
                       "info",
                       "A system reboot was detected.",
                       R"({"boot_time": "2025-03-03T08:15:42.123456+02:00"})"};
  EXPECT_EQ(history_rows(db_), std::vector<DirectRow>{want});
  // The same six-digit boot time is remembered under windows:last_boot_time for the next run.
  EXPECT_EQ(
      read_bytes(state_),
      native_lines("{\n  \"windows:last_boot_time\": \"2025-03-03T08:15:42.123456+02:00\"\n}"));
}

TEST_F(RebootQueryTest, AQueryThatFailsOrPrintsSomethingElseWritesNothing) {
  // The cases are: failure on error output, empty output, a blank line, a locale-formatted date
  // instead of the round-trip form, a timeout even with valid text, and a missing program.
  FakeQuery cases[] = {
      {printed("", 1,
               "Get-CimInstance : Access denied \r\n    + CategoryInfo          : "
               "PermissionDenied\r\n")},
      {printed("")},
      {printed("\r\n")},
      {printed("Monday, March 3, 2025 8:15:42 AM\r\n")},
      {{std::nullopt, true, "2025-03-03T08:15:42.1234567+02:00", ""}},  // timed out
      {{}, true},                                                       // no PowerShell
  };
  for (FakeQuery& query : cases) {
    collect(query);
    // Each case still asks once; none of them may create the database or the state file.
    EXPECT_EQ(query.asked.size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_FALSE(std::filesystem::exists(state_));
}

// ---- long uptime: the shell object's Exec of PowerShell, fourteen digits

class LongUptimeShellTest : public WindowsQueryOutputTest {
 protected:
  std::optional<Json> collect(std::optional<std::string> output, const std::string& now) {
    long_uptime::LongUptimeOperations operations;
    // output is captured by value, so every call in a test returns the same text.
    operations.get_last_boot_time_local = [this, output] {
      return platform::boot_time_through_shell([this, output](const std::string& command) {
        asked_.push_back(command);
        return output;
      });
    };
    operations.clock = clock_at(now);
    return long_uptime::collect_long_uptime_event(db_, state_, operations);
  }
  std::vector<std::string> asked_;
};

TEST_F(LongUptimeShellTest, CountsTheUptimeFromWhatTheShellObjectReads) {
  // The boot is 2025-03-03 08:15:42; at 08:15:41 on the 17th it is one second short of 14 days and
  // gives nothing, and exactly 14 days later gives uptime_days 14.
  EXPECT_FALSE(collect("20250303081542\r\n", "2025-03-17T08:15:41"));
  std::optional<Json> result = collect("20250303081542\r\n", "2025-03-17T08:15:42");
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["data"], Json({{"uptime_days", 14}}));
  const std::string command =
      "powershell -NoProfile -ExecutionPolicy Bypass -Command \"(Get-CimInstance "
      "Win32_OperatingSystem).LastBootUpTime.ToString('yyyyMMddHHmmss', "
      "[Globalization.CultureInfo]::InvariantCulture)\"";
  // The shell object gets the whole command as one string with the script quoted inside it, once
  // for each collect call.
  EXPECT_EQ(asked_, (std::vector<std::string>{command, command}));
  EXPECT_EQ(history_rows(db_).size(), 1u);
}

TEST_F(LongUptimeShellTest, NoShellObjectOrOtherTextWritesNothing) {
  // The last value has thirteen digits, one short of the fourteen that yyyyMMddHHmmss needs.
  const std::optional<std::string> outputs[] = {
      std::nullopt,  // no shell object, or its Exec failed
      "",           "\r\n", "Monday, March 3, 2025 8:15:42 AM\r\n", "2025030308154\r\n",
  };
  for (const auto& output : outputs) EXPECT_FALSE(collect(output, "2026-03-17T08:00:00"));
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_FALSE(std::filesystem::exists(state_));
}

// ---- updates: PowerShell's count of the update client's success events

class UpdateQueryTest : public WindowsQueryOutputTest {
 protected:
  std::optional<Json> collect(FakeQuery& query) {
    windows_updates::UpdateOperations operations;
    // The day handed in is the clock's date, 2025-03-05, as the check on the script below
    // confirms.
    operations.query_update_success_count = [&query](std::chrono::year_month_day day) {
      return platform::update_count_from_query(day, query.runner());
    };
    operations.clock = clock_at("2025-03-05T09:00:00");
    return windows_updates::collect_windows_updates_event(db_, state_, operations);
  }
};

TEST_F(UpdateQueryTest, StoresTheCountThatPowerShellPrints) {
  FakeQuery query{printed("2\r\n")};
  std::optional<Json> result = collect(query);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["data"], Json({{"installs_today", 2}}));
  ASSERT_EQ(query.asked.size(), 1u);
  using namespace std::chrono_literals;
  EXPECT_EQ(query.asked[0],
            (std::vector<std::string>{
                "powershell", "-NoProfile", "-Command",
                platform::update_count_script(std::chrono::year_month_day{2025y / 3 / 5})}));
  EXPECT_EQ(history_rows(db_).size(), 1u);
}

TEST_F(UpdateQueryTest, NoUpdatesAFailureOrOtherTextWritesNothing) {
  // A count of 0 with exit status 0 still writes nothing, so no installs means no event; a valid
  // count with a failing status is rejected too.
  FakeQuery cases[] = {
      // No events found: Get-WinEvent complains on the error output and the count is 0.
      {printed("0\r\n", 0,
               "Get-WinEvent : No events were found that match the specified selection "
               "criteria.\r\n")},
      {printed("")},
      {printed("two\r\n")},
      {printed("", 1, "Get-WinEvent : The RPC server is unavailable.\r\n")},
      {printed("3\r\n", 1)},
      {{std::nullopt, true, "1\r\n", ""}},  // timed out
      {{}, true},                           // no PowerShell
  };
  for (FakeQuery& query : cases) {
    // Every case yields no event, whether the query failed, timed out or printed something other
    // than a positive count.
    EXPECT_FALSE(collect(query));
    EXPECT_EQ(query.asked.size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_FALSE(std::filesystem::exists(state_));
}

}  // namespace
}  // namespace hushlog
