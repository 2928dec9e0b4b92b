# The firmware's own start-up on the chip model, measured at the board's
# pins and in the chip's exception trace, on the host build and on the flash
# image.
add_executable(firmware_chip_tests ${CMAKE_CURRENT_LIST_DIR}/../FirmwareOnChip/ChipClocksTest.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/../FirmwareOnChip/ChipExceptionTraceTest.cpp)
target_compile_options(firmware_chip_tests PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(firmware_chip_tests PRIVATE CALC_FIRMWARE_ELF="${CALC_FIRMWARE_ELF}")
target_link_libraries(firmware_chip_tests PRIVATE scenario host_target emulator GTest::gtest_main)
gtest_discover_tests(firmware_chip_tests NO_PRETTY_VALUES TEST_PREFIX "firmware.chip." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
