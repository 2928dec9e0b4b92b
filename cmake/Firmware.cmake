# The firmware's sources and build rules, shared by the flash image and the
# host build (which compiles the same files, less start-up code, linker
# script and register-level chip library).

set(FIRMWARE_INCLUDE_DIRS
    ${CMAKE_SOURCE_DIR}/Core/Inc
    ${CMAKE_SOURCE_DIR}/Core/Screens
    ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay
    ${CMAKE_SOURCE_DIR}/Libs/ZorButtons
    ${CMAKE_SOURCE_DIR}/Libs/ButtonDispatcher
    ${CMAKE_SOURCE_DIR}/Libs/Buzzer
    ${CMAKE_SOURCE_DIR}/Libs/Adc
    ${CMAKE_SOURCE_DIR}/Chip/Inc
    ${CMAKE_SOURCE_DIR}/Chip/F411/Inc)

set(FIRMWARE_SOURCES
    ${CMAKE_SOURCE_DIR}/Core/Src/main.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/stm32f4xx_hal_msp.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/stm32f4xx_it.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/system_stm32f4xx.cpp
    ${CMAKE_SOURCE_DIR}/Core/Src/sysmem.cpp
    ${CMAKE_SOURCE_DIR}/Core/Screens/HelloScreen.cpp
    ${CMAKE_SOURCE_DIR}/Core/Screens/CalcScreen.cpp
    ${CMAKE_SOURCE_DIR}/Core/Screens/MenuScreen.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplay.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplayDictionary.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorButtons/ZorButtons.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ButtonDispatcher/ButtonDispatcher.cpp
    ${CMAKE_SOURCE_DIR}/Libs/Buzzer/Buzzer.cpp
    ${CMAKE_SOURCE_DIR}/Libs/Adc/Adc.cpp)

# Warnings are errors on everything the project compiles.
set(PROJECT_WARNINGS -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion)

# Firmware code: C++17 without exceptions or RTTI.
set(FIRMWARE_CXX_OPTIONS ${PROJECT_WARNINGS} -fno-exceptions -fno-rtti)

# Applies the firmware's include directories and options to a target.
function(firmware_target_setup target)
  target_include_directories(${target} PRIVATE ${FIRMWARE_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FIRMWARE_CXX_OPTIONS}>)
endfunction()
