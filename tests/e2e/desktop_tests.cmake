# End-to-end checks of the desktop program from an installed folder: packaged mode with its
# desktop entry and daily timer. It installs the build first, so it needs every program built.
if(NOT WIN32)
  add_test(NAME e2e_desktop_packaged COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/packaged_e2e.sh
    ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_desktop_packaged PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400)
endif()
