#include <gtest/gtest.h>

#include "platform/system_drive.h"
#include "platform/update_log.h"

namespace platform {
namespace {

using std::chrono::December;
using std::chrono::February;
using std::chrono::year_month_day;
using namespace std::chrono_literals;

TEST(UpdateCountScript, CoversTheDayFromMidnightToMidnight) {
  EXPECT_EQ(update_count_script(year_month_day{2026y, December, 31d}),
            "$start = [datetime]::Parse('2026-12-31T00:00:00')\n"
            "$end = [datetime]::Parse('2027-01-01T00:00:00')\n"
            "$events = Get-WinEvent -FilterHashtable @{ LogName='System'; "
            "ProviderName='Microsoft-Windows-WindowsUpdateClient'; Id=19; StartTime=$start; "
            "EndTime=$end }\n"
            "$events.Count");
  EXPECT_NE(update_count_script(year_month_day{2024y, February, 28d})
                .find("'2024-02-28T00:00:00')\n$end = [datetime]::Parse('2024-02-29T00:00:00')"),
            std::string::npos);
}

TEST(UpdateCount, ReadsTheQueryOutputAsAnOptionallySignedInteger) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"2", 2},
      {"0", 0},
      {" 3\r\n", 3},
      {"+4", 4},
      {"-1", -1},
      {"007", 7},
      {"", std::nullopt},
      {"\r\n", std::nullopt},
      {"two", std::nullopt},
      {"2 updates", std::nullopt},
      {"1.0", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (auto [output, want] : cases) EXPECT_EQ(parse_update_count(output), want) << output;
}

TEST(WindowsDriveRoot, AppendsOneBackslashToTheSystemDrive) {
  EXPECT_EQ(windows_drive_root(std::nullopt), "C:\\");
  EXPECT_EQ(windows_drive_root("D:"), "D:\\");
  EXPECT_EQ(windows_drive_root(""), "\\");
}

}  // namespace
}  // namespace platform
