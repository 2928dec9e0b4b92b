# The firmware's own modules, linked with a small fake of the chip library:
# display driver, keypad scanner and dispatcher, buzzer, selector filter,
# greeting, and the core's settings and service tick.
set(FIRMWARE_UNIT_DIR ${CMAKE_CURRENT_LIST_DIR}/../Firmware)

add_executable(firmware_unit_tests
    ${FIRMWARE_UNIT_DIR}/FakeChip.cpp
    ${FIRMWARE_UNIT_DIR}/FakeSetupCalls.cpp
    ${FIRMWARE_UNIT_DIR}/DisplayDriverTest.cpp
    ${FIRMWARE_UNIT_DIR}/KeypadTest.cpp
    ${FIRMWARE_UNIT_DIR}/BuzzerTest.cpp
    ${FIRMWARE_UNIT_DIR}/SelectorTest.cpp
    ${FIRMWARE_UNIT_DIR}/HelloScreenTest.cpp
    ${FIRMWARE_UNIT_DIR}/CoreTest.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/main.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/stm32f4xx_hal_msp.cpp
    ${CMAKE_SOURCE_DIR}/Core/Screens/HelloScreen.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplay.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplayDictionary.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorButtons/ZorButtons.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ButtonDispatcher/ButtonDispatcher.cpp
    ${CMAKE_SOURCE_DIR}/Libs/Buzzer/Buzzer.cpp
    ${CMAKE_SOURCE_DIR}/Libs/Adc/Adc.cpp)
target_include_directories(firmware_unit_tests PRIVATE ${FIRMWARE_INCLUDE_DIRS} ${FIRMWARE_UNIT_DIR})
target_compile_options(firmware_unit_tests PRIVATE ${PROJECT_WARNINGS})
# The firmware's main() is not run here; the test runner brings its own.
set_source_files_properties(${CMAKE_SOURCE_DIR}/Core/Src/main.cpp PROPERTIES COMPILE_DEFINITIONS main=firmware_main)
target_link_libraries(firmware_unit_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(firmware_unit_tests NO_PRETTY_VALUES TEST_PREFIX "firmware." DISCOVERY_TIMEOUT 60)

# The whole firmware on the virtual board, observed at its pins: the host
# build on the native core, and the flash image on the emulated chip.
add_executable(firmware_board_tests ${CMAKE_CURRENT_LIST_DIR}/../FirmwareBoard/FirmwareOnBoardTest.cpp)
target_compile_options(firmware_board_tests PRIVATE ${PROJECT_WARNINGS})
target_link_libraries(firmware_board_tests PRIVATE host_target emulator board_model GTest::gmock GTest::gtest_main)
target_compile_definitions(firmware_board_tests PRIVATE FIRMWARE_BOARD_IMAGE="${CALC_FIRMWARE_ELF}")
# A run lasts seconds; a firmware or target that stops advancing fails here
# instead of holding the suite.
gtest_discover_tests(firmware_board_tests NO_PRETTY_VALUES TEST_PREFIX "firmware.board." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 120)
