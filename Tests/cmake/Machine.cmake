# The machine: the chip model's pins and the board model's nets joined.
add_executable(machine_tests ${CMAKE_CURRENT_LIST_DIR}/../Machine/BoardWiringTest.cpp)
target_include_directories(machine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Soc)
target_link_libraries(machine_tests PRIVATE machine target_interface GTest::gtest_main)
target_compile_options(machine_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(machine_tests NO_PRETTY_VALUES TEST_PREFIX "machine." DISCOVERY_TIMEOUT 60)
