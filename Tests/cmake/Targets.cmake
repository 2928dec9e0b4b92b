# The host build and the flash image on the one chip model: the same
# scenario files give the same account on both.
add_executable(targets_tests ${CMAKE_CURRENT_LIST_DIR}/../Targets/TargetsAgreeTest.cpp)
target_compile_options(targets_tests PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(targets_tests PRIVATE
    CALC_SCENARIO_DIR="${CMAKE_SOURCE_DIR}/Scenarios" CALC_FIRMWARE_ELF="${CALC_FIRMWARE_ELF}")
target_link_libraries(targets_tests PRIVATE scenario host_target emulator GTest::gtest_main)
gtest_discover_tests(targets_tests NO_PRETTY_VALUES TEST_PREFIX "targets." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)

# Figures, not a test: build/<preset>/Tests/targets_benchmark.
add_executable(targets_benchmark ${CMAKE_CURRENT_LIST_DIR}/../Targets/TargetsBenchmark.cpp)
target_compile_options(targets_benchmark PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(targets_benchmark PRIVATE
    CALC_SCENARIO_DIR="${CMAKE_SOURCE_DIR}/Scenarios" CALC_FIRMWARE_ELF="${CALC_FIRMWARE_ELF}")
target_link_libraries(targets_benchmark PRIVATE scenario host_target emulator)
