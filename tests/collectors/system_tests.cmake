hushlog_test(collector_tests
  collectors/state_file_test.cpp
  collectors/reboot_collectors_test.cpp
  collectors/machine_collectors_test.cpp
)
hushlog_test(platform_tests
  platform/process_test.cpp
)
