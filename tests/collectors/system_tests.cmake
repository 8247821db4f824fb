hushlog_test(collector_tests
  collectors/direct_row_test.cpp
  collectors/state_file_test.cpp
  collectors/reboot_collectors_test.cpp
  collectors/machine_collectors_test.cpp
  collectors/journal_signals_test.cpp
  collectors/link_drops_test.cpp
  collectors/windows_query_output_test.cpp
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
  platform/file_time_test.cpp
  platform/query_text_test.cpp
)
if(WIN32)
  target_sources(platform_tests PRIVATE platform/windows_process_test.cpp)
  # The child program the process tests start, beside the test program.
  add_executable(process_test_child platform/process_test_child.cpp)
  add_dependencies(platform_tests process_test_child)
else()
  target_sources(platform_tests PRIVATE platform/process_test.cpp platform/linux_platform_test.cpp)
endif()
