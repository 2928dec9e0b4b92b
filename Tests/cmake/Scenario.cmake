# The scenario runner against a scripted target, and the whole firmware's
# scenarios run with calcsim on the host build.
add_executable(scenario_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Scenario/ScenarioDisplayTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Scenario/ScenarioParserTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Scenario/ScenarioRunnerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Scenario/ScenarioFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Scenario/ScenarioJUnitTest.cpp)
target_include_directories(scenario_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Support ${CMAKE_CURRENT_LIST_DIR}/../Scenario)
target_link_libraries(scenario_tests PRIVATE scenario GTest::gtest_main)
target_compile_options(scenario_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(scenario_tests NO_PRETTY_VALUES TEST_PREFIX "scenario." DISCOVERY_TIMEOUT 60)

# calcsim's command line, checked by a CMake script (its -D options go before -P).
function(add_calcsim_cli_test mode)
  add_test(NAME scenario.cli.${mode}
           COMMAND ${CMAKE_COMMAND} -DCALCSIM=$<TARGET_FILE:calcsim> -DMODE=${mode}
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/scenario-cli-${mode} ${ARGN}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../Scenario/ScenarioCli.cmake)
endfunction()
add_calcsim_cli_test(usage)
add_calcsim_cli_test(malformed)
add_calcsim_cli_test(repeatable -DSCENARIO=${CMAKE_SOURCE_DIR}/Scenarios/greeting.scn)
add_calcsim_cli_test(outputs)
set_tests_properties(scenario.cli.repeatable PROPERTIES TIMEOUT 600)
add_calcsim_cli_test(inputs)
set_tests_properties(scenario.cli.inputs PROPERTIES TIMEOUT 600)

# Every scenario file, run on the host build of the firmware.
file(GLOB CALC_SCENARIO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Scenarios/*.scn)
foreach(file ${CALC_SCENARIO_FILES})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME scenario.host.${name} COMMAND calcsim run ${file})
  set_tests_properties(scenario.host.${name} PROPERTIES TIMEOUT 600)
endforeach()
