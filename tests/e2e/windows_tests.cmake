# End-to-end checks of the cross-built programs under the emulator (Wine): the engine against the
# reports of this machine's own build, the dashboard server, the browser hand-off and a packaged
# snapshot. They install the build first, so they need every program built.
set(HUSHLOG_REFERENCE_ENGINE "" CACHE FILEPATH
  "The engine built for this machine, whose reports the Windows engine must match")
add_test(NAME e2e_windows COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_e2e.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} "${HUSHLOG_REFERENCE_ENGINE}"
  ${CMAKE_CROSSCOMPILING_EMULATOR})
# Alone, so that a loaded machine does not slow the programs' start and exit under the emulator.
set_tests_properties(e2e_windows PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)
