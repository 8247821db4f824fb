hushlog_test(importer_tests
  collectors/companion_file_test.cpp
  collectors/driftmark_test.cpp
  collectors/pulsewell_test.cpp
)
