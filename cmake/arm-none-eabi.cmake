# Cross toolchain for the STM32F411RE flash image: Debian's arm-none-eabi GCC
# for a Cortex-M4 with its single-precision FPU, newlib-nano as C library.
#
# The C library's system calls are the nosys stubs (the firmware has no files
# and no console), except _sbrk, which the firmware provides itself
# (Core/Src/sysmem.cpp) so that the heap stops below the reserved stack.

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
find_program(CMAKE_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(CMAKE_SIZE arm-none-eabi-size REQUIRED)

# No host libraries or headers in a bare-metal image; the compiler checks
# cannot link a program before the linker script exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CALC_MCU_FLAGS "-mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 -mfloat-abi=hard")

# Every function and object in its own section, so that the linker drops
# whatever nothing refers to.
set(CMAKE_C_FLAGS_INIT "${CALC_MCU_FLAGS} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT
    "${CALC_MCU_FLAGS} -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${CALC_MCU_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "${CALC_MCU_FLAGS} --specs=nano.specs --specs=nosys.specs -Wl,--gc-sections -Wl,--print-memory-usage")

# The image as shipped: optimised for size, with debug information (it stays
# in the ELF file, not in flash). Cache defaults rather than *_INIT values,
# which CMake would follow with its own -O2. -Os measured against -O2 on
# this firmware: see the README's section on the flash image.
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "Flags of the image as shipped")
  set(CMAKE_${lang}_FLAGS_DEBUG "-Og -g3" CACHE STRING "Flags of the image for debugging")
  set(CMAKE_${lang}_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of the image without debug information")
  set(CMAKE_${lang}_FLAGS_MINSIZEREL "-Os -DNDEBUG" CACHE STRING "Flags of the smallest image")
endforeach()
