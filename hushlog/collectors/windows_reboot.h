// The reboot collector: stores one reboot_detected event when the machine booted since last seen.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "hushlog/collectors/direct_row.h"
#include "hushlog/collectors/state_file.h"
#include "hushlog/json.h"
#include "platform/boot_time.h"

namespace hushlog::windows_reboot {

using state_file::STATE_FILE;
inline constexpr const char* STATE_KEY_BOOT = "windows:last_boot_time";
// The system's name for the boot remembered under STATE_KEY_BOOT, kept where the system names
// its boots (Linux), so that a clock step within one boot is not taken for a reboot.
inline constexpr const char* STATE_KEY_BOOT_ID = "linux:boot_id";

// Where the collector takes its measure; tests replace either.
struct RebootOperations {
  std::function<std::optional<platform::BootTime>()> get_windows_last_boot_time =
      platform::last_boot_time;
  direct_row::Clock clock = platform::local_now;
};

// Compares the machine's last boot with the one remembered in the state file inside
// `resource_dir` and, when they differ, stores a reboot_detected event for today through the
// store's upsert and then remembers the boot. Where the system names its boots, the boot id
// decides, and the boot text first seen for an id stays remembered; elsewhere the boot texts
// are compared. Writes nothing when the boot time is unknown. Throws Error when the store or
// the state-file rewrite fails (the event is stored first).
void collect_reboot_event(const std::filesystem::path& db_path,
                          const std::filesystem::path& resource_dir,
                          const RebootOperations& operations = {});

// Returns `root` joined with STATE_FILE.
std::filesystem::path _state_path(const std::filesystem::path& root);

// Returns the boot text: a seconds timestamp, then ".{six digits}" when the microseconds are not
// zero, then the UTC offset as ±HH:MM (":SS" only for an offset with seconds) when known.
std::string _boot_text(const platform::BootTime& boot);

// Returns the reboot event stored for `day` (a day string) and the boot text `boot_text`.
Json _reboot_event(const std::string& day, const std::string& boot_text);

}  // namespace hushlog::windows_reboot
