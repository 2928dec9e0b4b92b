# The scenario runner against a scripted target, and the whole firmware's
# scenarios run with calcsim on the host build.
if(TARGET scenario)
  add_executable(scenario_tests
      ${CMAKE_CURRENT_LIST_DIR}/../ScenarioDisplayTextTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../ScenarioParserTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../ScenarioRunnerTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../ScenarioFilesTest.cpp)
  target_link_libraries(scenario_tests PRIVATE scenario GTest::gtest_main)
  target_compile_options(scenario_tests PRIVATE ${PROJECT_WARNINGS})
  gtest_discover_tests(scenario_tests TEST_PREFIX "scenario." DISCOVERY_TIMEOUT 60)
endif()
