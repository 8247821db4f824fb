// When the machine last started, and the text forms in which the system's queries report it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"
#include "platform/process.h"

namespace platform {

// A boot time as the operating system reports it: the local wall-clock time (microseconds
// truncated) and, when the report carried one, the UTC offset in seconds east of UTC. Where
// the system names each boot, `boot_id` holds that name: the time is worked out afresh at each
// query and moves when the clock is stepped, the name stays the same until the next boot.
struct BootTime {
  LocalDateTime local;
  std::optional<int> utc_offset_seconds;
  std::optional<std::string> boot_id;
};

// Returns the last boot time with its UTC offset (and the boot's name where the system has
// one), or no value when the system cannot tell (a failed or timed-out query, output that
// does not parse). Never throws.
std::optional<BootTime> last_boot_time();

// The PowerShell query behind last_boot_time on Windows: the boot time in .NET's round-trip
// form ("o"), a local time with seven fraction digits and its UTC offset.
inline const std::vector<std::string> BOOT_TIME_QUERY = {
    "powershell", "-NoProfile", "-Command",
    "(Get-CimInstance Win32_OperatingSystem).LastBootUpTime.ToString('o')"};

// Returns the boot time that BOOT_TIME_QUERY, run by `run`, printed on its standard output
// (trimmed of white space); no value when it could not start, timed out, ended with a status
// other than 0 or printed anything else. Its error output is ignored. Never throws.
std::optional<BootTime> boot_time_from_query(const QueryRunner& run);

// Runs a command line through the shell automation object and returns everything the started
// process printed on its standard output; no value when the object is absent or fails.
using ShellExec = std::function<std::optional<std::string>(const std::string& command_line)>;

// The command line that the shell automation object runs for last_boot_time_local. Left to
// itself PowerShell prints the boot time in the culture's long date form, which no parser can
// rely on; it is asked for YYYYMMDDHHMMSS instead, in the invariant culture so that the year is
// counted in the Gregorian calendar whatever the user's culture.
inline constexpr const char* SHELL_BOOT_TIME_COMMAND =
    "powershell -NoProfile -ExecutionPolicy Bypass -Command "
    "\"(Get-CimInstance Win32_OperatingSystem).LastBootUpTime.ToString('yyyyMMddHHmmss', "
    "[Globalization.CultureInfo]::InvariantCulture)\"";

// Returns the last boot time as local wall-clock time only, through the shell automation
// object where the system has one; no value when that facility is absent or fails. Never throws.
std::optional<LocalDateTime> last_boot_time_local();

// Returns the local boot time that SHELL_BOOT_TIME_COMMAND, run by `exec`, printed (trimmed of
// white space, read by parse_windows_datetime); no value when nothing was printed or it does
// not read so. Never throws.
std::optional<LocalDateTime> boot_time_through_shell(const ShellExec& exec);

// Returns the ISO 8601 date and time in `text` ("2025-03-03T08:15:42.1234567+02:00"): a date,
// "T" or a space, a time with optional seconds and fraction (digits beyond the sixth dropped),
// and an optional offset ("Z", ±HH:MM, ±HH:MM:SS or ±HHMM). No value for anything else.
std::optional<BootTime> parse_iso_boot_time(std::string_view text);

// Returns the local date and time spelt by the first 14 characters of `text` as YYYYMMDDHHMMSS,
// ignoring whatever follows; no value when they are fewer, not all digits or no real moment.
std::optional<LocalDateTime> parse_windows_datetime(std::string_view text);

}  // namespace platform
