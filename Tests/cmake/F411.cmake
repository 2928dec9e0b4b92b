# The flash image and its register-level chip library, tested on the host.

set(F411_DIR ${CMAKE_SOURCE_DIR}/Chip/F411)
set(CALC_F411_OBJECTS_DIR "${CMAKE_SOURCE_DIR}/build/f411/objects"
    CACHE PATH "Object modules of the cross build, compared with the host's")
set(CALC_HOST_OBJECTS_DIR "${CMAKE_SOURCE_DIR}/build/host/objects"
    CACHE PATH "Object modules of the host build, compared with the cross build's")

# ---- The chip library on a register file: the peripheral window mapped at
# its real address, the core's registers in a buffer (CHIP_TEST_SCS), the
# processor instructions provided by the test's hardware model.
set(F411_TEST_SCS CHIP_TEST_SCS=f411TestSystemControlSpace)

add_library(f411_chip_host STATIC
    ${F411_DIR}/Src/stm32f4xx_hal.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_cortex.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_rcc.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_pwr.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_gpio.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_tim.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_adc.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_dma.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_uart.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_i2c.cpp
    ${F411_DIR}/Src/stm32f4xx_hal_rtc.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/system_stm32f4xx.cpp)
firmware_target_setup(f411_chip_host)
target_include_directories(f411_chip_host PRIVATE ${F411_DIR}/Inc)
target_compile_definitions(f411_chip_host PRIVATE ${F411_TEST_SCS})

add_executable(f411_chip_tests
    F411Chip/RegisterFile.cpp
    F411Chip/BoardSetup.cpp
    F411Chip/ClockTest.cpp
    F411Chip/CortexTest.cpp
    F411Chip/GpioTest.cpp
    F411Chip/TimerTest.cpp
    F411Chip/AdcDmaTest.cpp
    F411Chip/SerialPortsTest.cpp
    F411Chip/RtcTest.cpp)
target_include_directories(f411_chip_tests PRIVATE ${FIRMWARE_INCLUDE_DIRS} ${F411_DIR}/Inc)
target_compile_definitions(f411_chip_tests PRIVATE ${F411_TEST_SCS})
target_compile_options(f411_chip_tests PRIVATE ${PROJECT_WARNINGS})
target_link_libraries(f411_chip_tests PRIVATE f411_chip_host GTest::gtest_main)
gtest_discover_tests(f411_chip_tests NO_PRETTY_VALUES TEST_PREFIX "f411.chip.")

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
