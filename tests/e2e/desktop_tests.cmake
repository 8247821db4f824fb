# End-to-end checks of the desktop program from an installed folder: the window on a virtual
# display, and packaged mode with its desktop entry and daily timer. Both install the build
# first, so they need every program built.
if(NOT WIN32)
  pkg_check_modules(X11 IMPORTED_TARGET x11)
  if(X11_FOUND)
    add_executable(send_window_close e2e/send_window_close.cpp)
    target_link_libraries(send_window_close PRIVATE PkgConfig::X11)
    add_test(NAME e2e_desktop_window COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop_e2e.sh
      ${CMAKE_BINARY_DIR} $<TARGET_FILE:send_window_close> ${CMAKE_CURRENT_SOURCE_DIR}/e2e/artifacts)
    set_tests_properties(e2e_desktop_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400)
  endif()
  add_test(NAME e2e_desktop_packaged COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/packaged_e2e.sh
    ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_desktop_packaged PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400)
  # Snapshots from an installed folder under faults: the command and the button together, a huge
  # archive among the reports, a nearly full disk (the kill soak runs apart: make soak).
  add_test(NAME e2e_snapshot_race COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/snapshot_race_e2e.sh
    ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_snapshot_race PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400)
  if(HUSHLOG_SANITIZE)
    # The sanitizers' shadow memory raises the server's resting level far above its own use.
    set_tests_properties(e2e_snapshot_race PROPERTIES ENVIRONMENT HUSHLOG_SANITIZED=1)
  endif()
  add_test(NAME e2e_full_disk COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/full_disk_e2e.sh
    ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_full_disk PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
