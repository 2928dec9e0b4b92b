# The live view in a pseudo-terminal, and the pin trace (VCD) and buzzer
# audio (WAV) read back from their files.
if(TARGET trace_writers AND TARGET board_model)
  add_executable(trace_tests
      ${CMAKE_CURRENT_LIST_DIR}/../Trace/VcdWriterTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Trace/WavWriterTest.cpp)
  target_include_directories(trace_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Trace ${CMAKE_CURRENT_LIST_DIR}/../Support)
  target_link_libraries(trace_tests PRIVATE trace_writers board_model GTest::gtest_main)
  target_compile_options(trace_tests PRIVATE ${PROJECT_WARNINGS})
  gtest_discover_tests(trace_tests NO_PRETTY_VALUES TEST_PREFIX "trace." DISCOVERY_TIMEOUT 60)
endif()

if(TARGET terminal_ui AND TARGET board_model)
  add_executable(terminal_tests
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/ScreenEmulator.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/PtySession.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/TerminalUiTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/KeyBindingsTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/LiveBoardTest.cpp)
  target_include_directories(terminal_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Terminal ${CMAKE_CURRENT_LIST_DIR}/../Support)
  target_link_libraries(terminal_tests PRIVATE terminal_ui board_model GTest::gtest_main util)
  target_compile_options(terminal_tests PRIVATE ${PROJECT_WARNINGS})
  gtest_discover_tests(terminal_tests NO_PRETTY_VALUES TEST_PREFIX "terminal." DISCOVERY_TIMEOUT 60)
endif()

# The same on the firmware itself, running on the native core.
if(TARGET terminal_ui AND TARGET trace_writers AND TARGET native_core AND TARGET calc_firmware)
  add_executable(terminal_firmware_tests
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/ScreenEmulator.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/PtySession.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal/TerminalOnFirmwareTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../Trace/TraceOnFirmwareTest.cpp)
  target_include_directories(terminal_firmware_tests PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/../Terminal ${CMAKE_CURRENT_LIST_DIR}/../Trace)
  target_link_libraries(terminal_firmware_tests PRIVATE
      terminal_ui trace_writers native_core board_model GTest::gtest_main util)
  target_compile_options(terminal_firmware_tests PRIVATE ${PROJECT_WARNINGS})
  add_dependencies(terminal_firmware_tests calc_firmware)
  if(TARGET calcsim)
    target_compile_definitions(terminal_firmware_tests PRIVATE CALCSIM_PATH="$<TARGET_FILE:calcsim>")
    add_dependencies(terminal_firmware_tests calcsim)
  endif()
  gtest_discover_tests(terminal_firmware_tests NO_PRETTY_VALUES TEST_PREFIX "terminal.firmware." DISCOVERY_TIMEOUT 60)
endif()

# calcsim's recordings from the command line.
if(TARGET calcsim AND TARGET calc_firmware)
  add_test(NAME terminal.cli.recordings
           COMMAND ${CMAKE_COMMAND} -DCALCSIM=$<TARGET_FILE:calcsim> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/calcsim-recordings
                   -DSCENARIO=${CMAKE_SOURCE_DIR}/Scenarios/binary.scn
                   -P ${CMAKE_CURRENT_LIST_DIR}/../Trace/CalcsimRecordings.cmake)
  set_tests_properties(terminal.cli.recordings PROPERTIES TIMEOUT 600)
endif()

# Figures, not a test: build/<preset>/Tests/trace_benchmark
find_package(benchmark QUIET)
if(TARGET trace_writers AND TARGET native_core AND TARGET calc_firmware AND TARGET benchmark::benchmark)
  add_executable(trace_benchmark ${CMAKE_CURRENT_LIST_DIR}/../Trace/TraceBenchmark.cpp)
  target_link_libraries(trace_benchmark PRIVATE trace_writers native_core board_model benchmark::benchmark)
  target_compile_options(trace_benchmark PRIVATE ${PROJECT_WARNINGS})
  add_dependencies(trace_benchmark calc_firmware)
endif()
