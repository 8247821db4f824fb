hushlog_test(collector_tests
  collectors/direct_row_test.cpp
  collectors/state_file_test.cpp
  collectors/reboot_collectors_test.cpp
  collectors/machine_collectors_test.cpp
  collectors/journal_signals_test.cpp
  collectors/link_drops_test.cpp
)
# The journal tests read journal files that systemd-journal-remote builds; Linux only.
if(NOT WIN32)
  target_sources(collector_tests PRIVATE collectors/journal_events_test.cpp)
endif()
hushlog_test(platform_tests
  platform/file_lock_test.cpp
  platform/file_open_test.cpp
  platform/file_replace_test.cpp
  platform/folder_watch_test.cpp
  platform/process_test.cpp
  platform/query_text_test.cpp
)
if(NOT WIN32)
  target_sources(platform_tests PRIVATE platform/linux_platform_test.cpp)
endif()
