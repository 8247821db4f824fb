#include "platform/boot_time.h"

#include <exception>

#include "platform/process.h"
#include "platform/windows/win32.h"

namespace platform {

std::optional<BootTime> last_boot_time() {
  try {
    ProcessResult run =
        run_process({"powershell", "-NoProfile", "-Command",
                     "(Get-CimInstance Win32_OperatingSystem).LastBootUpTime.ToString('o')"},
                    QUERY_TIME_LIMIT);
    if (run.timed_out || run.exit_status != 0) return std::nullopt;
    return parse_iso_boot_time(win32::trim_ascii(run.standard_output));
  } catch (const std::exception&) {
    // A missing PowerShell means the boot time is unknown, which the collector stays quiet on.
    return std::nullopt;
  }
}

}  // namespace platform
