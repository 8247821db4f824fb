#include "hushlog/collectors/windows_reboot.h"

#include <cstdio>
#include <cstdlib>

#include "hushlog/storage/sqlite_store.h"
#include "hushlog/text/days.h"
#include "hushlog/text/text_form.h"

namespace hushlog::windows_reboot {

std::filesystem::path _state_path(const std::filesystem::path& root) { return root / STATE_FILE; }

std::string _boot_text(const platform::BootTime& boot) {
  std::string text = seconds_timestamp(boot.local);
  char buffer[32];
  if (boot.local.microsecond != 0) {
    std::snprintf(buffer, sizeof buffer, ".%06d", boot.local.microsecond);
    text += buffer;
  }
  if (boot.utc_offset_seconds) {
    int offset = *boot.utc_offset_seconds;
    char sign = offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", sign, offset / 3600, offset / 60 % 60);
    text += buffer;
    if (offset % 60 != 0) {
      std::snprintf(buffer, sizeof buffer, ":%02d", offset % 60);
      text += buffer;
    }
  }
  return text;
}

Json _reboot_event(const std::string& day, const std::string& boot_text) {
  Json event = Json::object();
  event["id"] = "reboot:" + day;
  event["timestamp"] = boot_text;
  event["source"] = "system";
  event["type"] = "reboot_detected";
  event["severity"] = "info";
  event["summary"] = "A system reboot was detected.";
  event["data"] = Json::object({{"boot_time", boot_text}});
  return event;
}

void collect_reboot_event(const std::filesystem::path& db_path,
                          const std::filesystem::path& resource_dir,
                          const RebootOperations& operations) {
  std::filesystem::path state_path = _state_path(resource_dir);
  Json state = state_file::_load_state(state_path);
  std::optional<platform::BootTime> boot = operations.get_windows_last_boot_time();
  if (!boot) return;
  std::string boot_text = _boot_text(*boot);
  const Json* seen = member(state, STATE_KEY_BOOT);
  const Json* seen_id = member(state, STATE_KEY_BOOT_ID);
  // A boot time worked out from the clock moves when the clock is stepped (NTP at start-up, a
  // resume that corrects it), so where the boot has a name, the name tells whether it is new.
  bool same_boot = boot->boot_id && seen != nullptr && seen_id != nullptr
                       ? text_form(*seen_id) == *boot->boot_id
                       : (seen == nullptr ? std::string() : text_form(*seen)) == boot_text;
  if (same_boot) {
    // A marker written before boot ids were kept: this boot is the one remembered, so its id
    // is kept from now on, once.
    if (boot->boot_id && seen_id == nullptr) {
      state[STATE_KEY_BOOT_ID] = *boot->boot_id;
      state_file::_save_state_sorted(state_path, state);
    }
    return;
  }
  // The event goes in before the marker: a failed store must leave this boot to be stored by
  // the next run, and storing it twice only replaces the same day's row.
  std::string day = direct_row::_today_iso(operations.clock);
  sqlite_store::upsert_events(db_path, day, {_reboot_event(day, boot_text)});
  state[STATE_KEY_BOOT] = boot_text;
  if (boot->boot_id) state[STATE_KEY_BOOT_ID] = *boot->boot_id;
  state_file::_save_state_sorted(state_path, state);
}

}  // namespace hushlog::windows_reboot
