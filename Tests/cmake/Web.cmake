# The browser view: what the page shows and what a tab may send, without the
# network (GoogleTest); and the page itself in headless Chromium, driven by
# Playwright (Tests/Web, node), on the host build and on the flash image.
add_executable(web_tests ${CMAKE_CURRENT_LIST_DIR}/../Web/WebBoardTest.cpp)
target_include_directories(web_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Support)
target_link_libraries(web_tests PRIVATE web_ui board_model nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_options(web_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(web_tests NO_PRETTY_VALUES TEST_PREFIX "web." DISCOVERY_TIMEOUT 60)

# The server itself on loopback: raw HTTP requests and WebSocket frames.
add_executable(web_server_tests ${CMAKE_CURRENT_LIST_DIR}/../Web/WebServerTest.cpp)
target_link_libraries(web_server_tests PRIVATE web_ui nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_options(web_server_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(web_server_tests NO_PRETTY_VALUES TEST_PREFIX "web." DISCOVERY_TIMEOUT 60)

find_program(CALC_NODE node)
if(NOT CALC_NODE)
  message(FATAL_ERROR "node not found: the browser tests need Node.js (scripts/setup installs it)")
endif()
set(browser_test ${CMAKE_CURRENT_LIST_DIR}/../Web/board.test.js)
add_test(NAME web.browser.host COMMAND ${CALC_NODE} ${browser_test} $<TARGET_FILE:calcsim>)
add_test(NAME web.browser.image COMMAND ${CALC_NODE} ${browser_test} $<TARGET_FILE:calcsim> ${CALC_FIRMWARE_ELF})
# Each starts its own calcsim on a free port; one browser at a time is
# enough for two cores.
set_tests_properties(web.browser.host web.browser.image PROPERTIES
    TIMEOUT 600 SKIP_RETURN_CODE 77 RESOURCE_LOCK chromium
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/../Web)

add_test(NAME web.cli.snapshot
         COMMAND ${CMAKE_COMMAND} -DCALCSIM=$<TARGET_FILE:calcsim> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/calcsim-snapshot
                 -DSCENARIO=${CMAKE_SOURCE_DIR}/Scenarios/hexadecimal.scn
                 -P ${CMAKE_CURRENT_LIST_DIR}/../Web/CalcsimSnapshot.cmake)
set_tests_properties(web.cli.snapshot PROPERTIES TIMEOUT 300)
