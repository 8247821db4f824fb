# Companion-tool importers (sources relative to hushlog/).
list(APPEND HUSHLOG_SOURCES
  collectors/companion_file.cpp
  collectors/driftmark.cpp
  collectors/pulsewell.cpp
)
