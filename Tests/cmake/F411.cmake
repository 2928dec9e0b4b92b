# The flash image and its register-level chip library, tested on the host.

set(F411_DIR ${CMAKE_SOURCE_DIR}/Chip/F411)
set(CALC_F411_OBJECTS_DIR "${CMAKE_SOURCE_DIR}/build/f411/objects"
    CACHE PATH "Object modules of the cross build, compared with the host's")
set(CALC_HOST_OBJECTS_DIR "${CMAKE_SOURCE_DIR}/build/host/objects"
    CACHE PATH "Object modules of the host build, compared with the cross build's")

# ---- The heap's _sbrk, linked with the linker-script symbols it needs. The
# absolute _Min_Stack_Size needs a position-dependent program.
add_executable(f411_sysmem_tests F411Chip/SysmemTest.cpp ${CMAKE_SOURCE_DIR}/Core/Src/sysmem.cpp)
set_target_properties(f411_sysmem_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(f411_sysmem_tests PRIVATE ${PROJECT_WARNINGS} -fno-pie)
target_link_options(f411_sysmem_tests PRIVATE -no-pie -Wl,--defsym=_Min_Stack_Size=0x400
                    -Wl,--defsym=_estack=_end+0x2000)
target_link_libraries(f411_sysmem_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(f411_sysmem_tests NO_PRETTY_VALUES TEST_PREFIX "f411.sysmem.")

# ---- The flash image and the object modules, read through libelf.
find_path(F411_LIBELF_INCLUDE libelf.h REQUIRED)
find_library(F411_LIBELF elf REQUIRED)
add_executable(f411_image_tests F411Image/ElfFile.cpp F411Image/ImageTest.cpp F411Image/ObjectImportsTest.cpp)
target_include_directories(f411_image_tests PRIVATE ${F411_LIBELF_INCLUDE})
target_compile_definitions(f411_image_tests PRIVATE
    CALC_FIRMWARE_ELF="${CALC_FIRMWARE_ELF}"
    CALC_F411_OBJECTS_DIR="${CALC_F411_OBJECTS_DIR}"
    CALC_HOST_OBJECTS_DIR="${CALC_HOST_OBJECTS_DIR}")
target_compile_options(f411_image_tests PRIVATE ${PROJECT_WARNINGS})
target_link_libraries(f411_image_tests PRIVATE ${F411_LIBELF} GTest::gtest_main)
gtest_discover_tests(f411_image_tests NO_PRETTY_VALUES TEST_PREFIX "f411.image.")
