# Host build settings: the virtual board, its front ends and the tests.

option(CALC_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CALC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The flash image built by the f411 preset, for the tests that read or run it.
set(CALC_FIRMWARE_ELF "${CMAKE_SOURCE_DIR}/build/f411/firmware.elf"
    CACHE FILEPATH "Flash image that the image tests read and run")
# The debug flash image built by the f411-debug preset, for the debugger's tests.
set(CALC_DEBUG_FIRMWARE_ELF "${CMAKE_SOURCE_DIR}/build/f411-debug/firmware.elf"
    CACHE FILEPATH "Debug flash image that the GDB tests debug")

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
