# The dashboard's suites, one binary per layer so each links only what it needs.
hushlog_test(ui_read_tests
  ui/archive_cache_test.cpp
  ui/history_browser_test.cpp
  ui/paths_test.cpp
  ui/reader_test.cpp
  ui/report_dates_test.cpp
  ui/status_test.cpp
)
target_link_libraries(ui_read_tests PRIVATE hushlog_ui_read)

hushlog_test(ui_snapshot_tests
  ui/snapshot_test.cpp
)
target_link_libraries(ui_snapshot_tests PRIVATE hushlog_ui_snapshot hushlog_ui_timeline)
# Some cases run the real engine program as the development-mode child.
add_dependencies(ui_snapshot_tests hushlog)
target_compile_definitions(ui_snapshot_tests PRIVATE
  HUSHLOG_ENGINE_DIR="$<TARGET_FILE_DIR:hushlog>")
# End-to-end: hushlog-snapshot with this machine's collectors, from the build tree and from an
# installed folder (so it needs every installed target built).
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME e2e_snapshot COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/snapshot_e2e.sh
    $<TARGET_FILE_DIR:hushlog-snapshot> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_snapshot PROPERTIES TIMEOUT 300)
endif()

hushlog_test(ui_web_tests
  ui/app_http_test.cpp
  ui/app_test.cpp
  ui/http_guard_test.cpp
  ui/http_server_test.cpp
  ui/page_template_test.cpp
  ui/snapshot_job_test.cpp
)
# The tests talk to the server through cpp-httplib's client. Its packaged build has OpenSSL,
# zlib and Brotli support; the pkg-config flags carry the matching defines, without which the
# header and the library disagree on layouts.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(ui_web_tests PRIVATE hushlog_ui_web PkgConfig::HTTPLIB)
# End-to-end: hushlog-desktop --no-window in a packaged folder, driven by Chromium through
# playwright-core from tests/e2e/browser (make test-deps); skipped when those are missing.
find_program(HUSHLOG_NODE node)
function(hushlog_browser_test name script timeout)
  if(HUSHLOG_NODE AND TARGET hushlog-desktop AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${HUSHLOG_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/browser/${script}
      $<TARGET_FILE:hushlog-desktop> ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/artifacts)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
  endif()
endfunction()
hushlog_browser_test(e2e_browser_dashboard dashboard.test.mjs 300)
if(NOT WIN32 AND TARGET hushlog-desktop)
  add_test(NAME e2e_desktop_no_window COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/no_window_e2e.sh
    $<TARGET_FILE:hushlog-desktop> ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_desktop_no_window PROPERTIES TIMEOUT 120)
endif()

hushlog_test(ui_timeline_tests
  ui/timeline_test.cpp
)
target_link_libraries(ui_timeline_tests PRIVATE hushlog_ui_timeline)
# End-to-end: the overview's timeline in Chromium against hushlog-desktop --no-window.
hushlog_browser_test(e2e_browser_timeline timeline.test.mjs 240)
# The browser tests leave no server behind when they skip or fail.
if(HUSHLOG_NODE AND TARGET hushlog-desktop AND NOT WIN32)
  add_test(NAME e2e_browser_cleanup COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/browser_cleanup_e2e.sh
    ${HUSHLOG_NODE} $<TARGET_FILE:hushlog-desktop> ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e_browser_cleanup PROPERTIES TIMEOUT 240)
endif()
