# The virtual chip (Sim/VirtualChip): its behaviour shown by small test
# firmwares built as host firmware images of their own, and the calculator's
# firmware on it.
if(TARGET virtual_chip AND TARGET host_target)
  set(VCHIP_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

  foreach(firmware Timing Fault Tone)
    string(TOLOWER ${firmware} name)
    add_library(vchip_${name}_firmware MODULE
        ${VCHIP_TEST_DIR}/VirtualChipFirmware/${firmware}Firmware.cpp
        ${VCHIP_TEST_DIR}/VirtualChipFirmware/TestFirmware.cpp)
    firmware_target_setup(vchip_${name}_firmware)
    target_include_directories(vchip_${name}_firmware PRIVATE ${VCHIP_TEST_DIR}/VirtualChipFirmware)
    virtual_chip_firmware_module(vchip_${name}_firmware)
  endforeach()

  add_executable(virtual_chip_tests
      ${VCHIP_TEST_DIR}/VirtualChipTimeTest.cpp
      ${VCHIP_TEST_DIR}/VirtualChipFaultTest.cpp
      ${VCHIP_TEST_DIR}/VirtualChipPeripheralTest.cpp
      ${VCHIP_TEST_DIR}/VirtualChipFirmwareTest.cpp)
  target_include_directories(virtual_chip_tests PRIVATE
      ${VCHIP_TEST_DIR} ${CMAKE_SOURCE_DIR}/Chip/Inc ${CMAKE_SOURCE_DIR}/Core/Inc)
  target_compile_options(virtual_chip_tests PRIVATE ${PROJECT_WARNINGS})
  target_link_libraries(virtual_chip_tests PRIVATE virtual_chip GTest::gmock GTest::gtest_main)
  target_compile_definitions(virtual_chip_tests PRIVATE
      VCHIP_TIMING_FIRMWARE="$<TARGET_FILE:vchip_timing_firmware>"
      VCHIP_FAULT_FIRMWARE="$<TARGET_FILE:vchip_fault_firmware>"
      VCHIP_TONE_FIRMWARE="$<TARGET_FILE:vchip_tone_firmware>"
      VCHIP_HAVE_FIRMWARE=$<TARGET_EXISTS:calc_firmware>)
  add_dependencies(virtual_chip_tests vchip_timing_firmware vchip_fault_firmware vchip_tone_firmware)
  gtest_discover_tests(virtual_chip_tests NO_PRETTY_VALUES TEST_PREFIX "virtual_chip." DISCOVERY_TIMEOUT 60)

  # Figures, not a test: build/<preset>/Tests/virtual_chip_benchmark.
  add_executable(virtual_chip_benchmark ${VCHIP_TEST_DIR}/VirtualChipBenchmark.cpp)
  target_compile_options(virtual_chip_benchmark PRIVATE ${PROJECT_WARNINGS})
  target_link_libraries(virtual_chip_benchmark PRIVATE virtual_chip)
endif()
