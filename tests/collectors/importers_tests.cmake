hushlog_test(importer_tests
  collectors/driftmark_test.cpp
  collectors/pulsewell_test.cpp
)
