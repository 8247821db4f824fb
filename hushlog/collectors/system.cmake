# System collectors and their shared state file (sources relative to hushlog/).
list(APPEND HUSHLOG_SOURCES
  collectors/state_file.cpp
  collectors/direct_row.cpp
  collectors/windows_reboot.cpp
  collectors/reboot_pattern.cpp
  collectors/long_uptime.cpp
  collectors/disk_pressure.cpp
  collectors/windows_updates.cpp
  collectors/journal_signals.cpp
  collectors/link_drops.cpp
  collectors/journal_events.cpp
)
