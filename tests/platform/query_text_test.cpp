/*
 * Checks the pure text pieces of the platform queries: the update-count script built for a day,
 * the parser of that script's output, the boot-time shell command and the parser of what it
 * prints, and the drive root built from the system drive value. Each test compares produced or
 * parsed text against fixed expectations.
 */
#include <gtest/gtest.h>

#include "platform/boot_time.h"
#include "platform/system_drive.h"
#include "platform/update_log.h"

namespace platform {
namespace {

using std::chrono::December;
using std::chrono::February;
using std::chrono::year_month_day;
using namespace std::chrono_literals;

TEST(UpdateCountScript, CoversTheDayFromMidnightToMidnight) {
  // The last day of a year rolls the end bound into the next year. 2026-12-31 gives a start of
  // 2026-12-31T00:00:00 and an end of 2027-01-01T00:00:00.
  EXPECT_EQ(update_count_script(year_month_day{2026y, December, 31d}),
            "$start = [datetime]::Parse('2026-12-31T00:00:00')\n"
            "$end = [datetime]::Parse('2027-01-01T00:00:00')\n"
            "$events = Get-WinEvent -FilterHashtable @{ LogName='System'; "
            "ProviderName='Microsoft-Windows-WindowsUpdateClient'; Id=19; StartTime=$start; "
            "EndTime=$end }\n"
            "$events.Count");
  // 2024 is a leap year, so the day after February 28 must be February 29, not March 1.
  EXPECT_NE(update_count_script(year_month_day{2024y, February, 28d})
                .find("'2024-02-28T00:00:00')\n$end = [datetime]::Parse('2024-02-29T00:00:00')"),
            std::string::npos);
}

TEST(UpdateCount, ReadsTheQueryOutputAsAnOptionallySignedInteger) {
  // Surrounding whitespace and one leading sign are accepted, and leading zeros are dropped. Empty
  // or blank output, extra words, a decimal point, a doubled or detached sign, and a value past
  // the 64-bit range all give no count.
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

TEST(ShellBootTimeCommand, AsksForFourteenDigitsInTheInvariantCulture) {
  EXPECT_EQ(std::string(SHELL_BOOT_TIME_COMMAND),
            "powershell -NoProfile -ExecutionPolicy Bypass -Command \"(Get-CimInstance "
            "Win32_OperatingSystem).LastBootUpTime.ToString('yyyyMMddHHmmss', "
            "[Globalization.CultureInfo]::InvariantCulture)\"");
}

// What the command prints, a line of fourteen digits, is what the parser reads; what it printed
// when left to the culture's long date form never was.
TEST(ShellBootTimeCommand, ItsOutputIsWhatTheParserReads) {
  // With and without the CR LF the shell leaves, the fourteen digits split as yyyy MM dd HH mm ss.
  // Here that is 2026-12-03 07:15:42, with no fractional part.
  for (const char* printed : {"20261203071542\r\n", "20261203071542"}) {
    auto boot = parse_windows_datetime(printed);
    ASSERT_TRUE(boot) << printed;
    EXPECT_EQ(boot->date, (year_month_day{2026y, December, 3d}));
    EXPECT_EQ(boot->hour, 7);
    EXPECT_EQ(boot->minute, 15);
    EXPECT_EQ(boot->second, 42);
    EXPECT_EQ(boot->microsecond, 0);
  }
  // Long date forms in English and German must be rejected rather than misread.
  for (const char* printed :
       {"Thursday, December 3, 2026 7:15:42 AM\r\n", "Donnerstag, 3. Dezember 2026 07:15:42\r\n"}) {
    EXPECT_FALSE(parse_windows_datetime(printed)) << printed;
  }
}

TEST(WindowsDriveRoot, AppendsOneBackslashToTheSystemDrive) {
  // With no system drive value the root falls back to C:\. An empty value still gets its
  // backslash, giving a bare "\".
  EXPECT_EQ(windows_drive_root(std::nullopt), "C:\\");
  EXPECT_EQ(windows_drive_root("D:"), "D:\\");
  EXPECT_EQ(windows_drive_root(""), "\\");
}

}  // namespace
}  // namespace platform
