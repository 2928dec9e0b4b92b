# The native core with a probe firmware of its own.
native_firmware_image(native_probe_firmware
    ${CMAKE_CURRENT_LIST_DIR}/../Native/ProbeFirmware.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/system_stm32f4xx.cpp)
add_executable(native_core_tests ${CMAKE_CURRENT_LIST_DIR}/../Native/NativeCoreTest.cpp)
target_compile_options(native_core_tests PRIVATE ${PROJECT_WARNINGS})
target_compile_definitions(native_core_tests PRIVATE
    NATIVE_PROBE_FIRMWARE="$<TARGET_FILE:native_probe_firmware>")
target_link_libraries(native_core_tests PRIVATE host_target native_core GTest::gtest_main)
add_dependencies(native_core_tests native_probe_firmware)
gtest_discover_tests(native_core_tests TEST_PREFIX "native." DISCOVERY_TIMEOUT 60)
