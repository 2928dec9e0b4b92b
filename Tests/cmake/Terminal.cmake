# The live view in a pseudo-terminal, and the pin trace (VCD) and buzzer
# audio (WAV) read back from their files.
add_executable(trace_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Trace/VcdWriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Trace/WavWriterTest.cpp)
target_include_directories(trace_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Trace ${CMAKE_CURRENT_LIST_DIR}/../Support)
target_link_libraries(trace_tests PRIVATE trace_writers board_model target_interface GTest::gtest_main)
target_compile_options(trace_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(trace_tests NO_PRETTY_VALUES TEST_PREFIX "trace." DISCOVERY_TIMEOUT 60)

# What the live views share: key bindings, key meanings and the live run.
add_executable(live_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Live/KeyBindingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Live/LiveBoardTest.cpp)
target_include_directories(live_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Support)
target_link_libraries(live_tests PRIVATE live_input board_model GTest::gtest_main)
target_compile_options(live_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(live_tests NO_PRETTY_VALUES TEST_PREFIX "live." DISCOVERY_TIMEOUT 60)

add_executable(terminal_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/ScreenEmulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/PtySession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/TerminalUiTest.cpp)
target_include_directories(terminal_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Terminal ${CMAKE_CURRENT_LIST_DIR}/../Support)
target_link_libraries(terminal_tests PRIVATE terminal_ui board_model GTest::gtest_main util)
target_compile_options(terminal_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(terminal_tests NO_PRETTY_VALUES TEST_PREFIX "terminal." DISCOVERY_TIMEOUT 60)

# The same on the firmware itself, running on the native core.
add_executable(terminal_firmware_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/ScreenEmulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/PtySession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/TerminalOnFirmwareTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Trace/TraceOnFirmwareTest.cpp)
target_include_directories(terminal_firmware_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal ${CMAKE_CURRENT_LIST_DIR}/../Trace)
target_link_libraries(terminal_firmware_tests PRIVATE
    terminal_ui trace_writers host_target board_model GTest::gtest_main util)
target_compile_options(terminal_firmware_tests PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(terminal_firmware_tests PRIVATE CALCSIM_PATH="$<TARGET_FILE:calcsim>")
add_dependencies(terminal_firmware_tests calcsim)
gtest_discover_tests(terminal_firmware_tests NO_PRETTY_VALUES TEST_PREFIX "terminal.firmware." DISCOVERY_TIMEOUT 60)

# calcsim's recordings from the command line.
add_test(NAME terminal.cli.recordings
         COMMAND ${CMAKE_COMMAND} -DCALCSIM=$<TARGET_FILE:calcsim> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/calcsim-recordings
                 -DSCENARIO=${CMAKE_SOURCE_DIR}/Scenarios/binary.scn
                 -P ${CMAKE_CURRENT_LIST_DIR}/../Trace/CalcsimRecordings.cmake)
set_tests_properties(terminal.cli.recordings PROPERTIES TIMEOUT 600)

# Figures, not a test: build/<preset>/Tests/trace_benchmark
add_executable(trace_benchmark ${CMAKE_CURRENT_LIST_DIR}/../Trace/TraceBenchmark.cpp)
target_link_libraries(trace_benchmark PRIVATE trace_writers host_target board_model benchmark::benchmark)
target_compile_options(trace_benchmark PRIVATE ${PROJECT_WARNINGS})
