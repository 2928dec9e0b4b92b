# The GDB server: its packet layer and protocol against the flash image
# (GoogleTest), and gdb-multiarch itself driving a debugging session while
# a scenario runs, twice for the determinism of the stops.
add_executable(gdb_tests ${CMAKE_CURRENT_LIST_DIR}/../Gdb/GdbServerTest.cpp)
target_link_libraries(gdb_tests PRIVATE gdb_server emulator GTest::gtest_main)
target_compile_options(gdb_tests PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(gdb_tests PRIVATE CALC_DEBUG_FIRMWARE_ELF="${CALC_DEBUG_FIRMWARE_ELF}"
                                              EMULATOR_TEST_IMAGES="${EMULATOR_IMAGE_DIR}")
add_dependencies(gdb_tests emulator_test_images)
gtest_discover_tests(gdb_tests NO_PRETTY_VALUES TEST_PREFIX "gdb." DISCOVERY_TIMEOUT 60)

foreach(runs 1 2)
  set(name gdb.session)
  if(runs EQUAL 2)
    set(name gdb.session.deterministic)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../Gdb/session.sh $<TARGET_FILE:calcsim> ${CALC_DEBUG_FIRMWARE_ELF}
                   ${CMAKE_CURRENT_LIST_DIR}/../Gdb/decimal-key.scn ${CMAKE_CURRENT_BINARY_DIR}/${name} ${runs})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endforeach()

# Running backwards: reverse-continue, reverse-stepi, a watchpoint found
# backwards, reverse-finish, and the scenario's trace after the detach.
add_test(NAME gdb.reverse
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../Gdb/reverse.sh $<TARGET_FILE:calcsim> ${CALC_DEBUG_FIRMWARE_ELF}
                 ${CMAKE_CURRENT_LIST_DIR}/../Gdb/decimal-key.scn ${CMAKE_CURRENT_BINARY_DIR}/gdb.reverse)
set_tests_properties(gdb.reverse PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)

# The live view with the server, in a pseudo-terminal.
add_executable(gdb_live_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Gdb/GdbLiveViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/ScreenEmulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Terminal/PtySession.cpp)
target_include_directories(gdb_live_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Terminal)
target_link_libraries(gdb_live_tests PRIVATE gdb_server GTest::gtest_main util)
target_compile_options(gdb_live_tests PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(gdb_live_tests PRIVATE CALCSIM_PATH="$<TARGET_FILE:calcsim>"
                                                 CALC_DEBUG_FIRMWARE_ELF="${CALC_DEBUG_FIRMWARE_ELF}")
add_dependencies(gdb_live_tests calcsim)
gtest_discover_tests(gdb_live_tests NO_PRETTY_VALUES TEST_PREFIX "gdb." DISCOVERY_TIMEOUT 60)
