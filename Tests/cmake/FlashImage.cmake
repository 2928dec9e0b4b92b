# The flash image as the chip boots it, and the object modules of both
# builds, read through the ELF library (Sim/Elf).
set(CALC_F411_OBJECTS_DIR "${CMAKE_SOURCE_DIR}/build/f411/objects"
    CACHE PATH "Object modules of the cross build, compared with the host's")
set(CALC_HOST_OBJECTS_DIR "${CMAKE_SOURCE_DIR}/build/host/objects"
    CACHE PATH "Object modules of the host build, compared with the cross build's")

add_executable(flash_image_tests
    ${CMAKE_CURRENT_LIST_DIR}/../FlashImage/ImageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../FlashImage/ObjectImportsTest.cpp)
target_compile_definitions(flash_image_tests PRIVATE
    CALC_FIRMWARE_ELF="${CALC_FIRMWARE_ELF}"
    CALC_F411_OBJECTS_DIR="${CALC_F411_OBJECTS_DIR}"
    CALC_HOST_OBJECTS_DIR="${CALC_HOST_OBJECTS_DIR}")
target_compile_options(flash_image_tests PRIVATE ${PROJECT_WARNINGS})
target_link_libraries(flash_image_tests PRIVATE elf_file GTest::gtest_main)
gtest_discover_tests(flash_image_tests NO_PRETTY_VALUES TEST_PREFIX "flash_image.")
