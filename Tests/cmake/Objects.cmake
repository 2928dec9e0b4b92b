# Object modules: what each deliverable in <build>/objects imports and exports,
# and that each links on its own against fakes of its imports and works as
# built (the menu module's 50 Hz active-tone step against the firmware's 100).

set(OBJECTS_IMPORT_DISPLAY "ZORDISPLAY_[A-Za-z]+|displayMemory|dotMemory")
set(OBJECTS_IMPORT_BUZZER "BUZZER_[A-Za-z]+|isBuzzerTimerOn|buzzerTimeToOff")
set(OBJECTS_IMPORT_EVENT "isButtonEvent|resetButtonEvent")
set(OBJECTS_IMPORT_SELECTOR "adcArray|ADC_[A-Za-z]+")
set(OBJECTS_IMPORT_SETTINGS "appSettings|AppSettigns_[A-Za-z]+")
set(OBJECTS_IMPORT_PRINTING "(__)?v?sn?printf(_chk)?")
# Position-independent code refers to the table that the linker makes.
set(OBJECTS_IMPORT_TOOLCHAIN "_GLOBAL_OFFSET_TABLE_")

# objects_symbols_test(<module> IMPORTS <regex>... EXPORTS <name>...)
function(objects_symbols_test module)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "IMPORTS;EXPORTS")
  list(APPEND ARG_IMPORTS ${OBJECTS_IMPORT_TOOLCHAIN})
  list(JOIN ARG_IMPORTS "|" imports)
  list(JOIN ARG_EXPORTS "," exports)
  add_test(NAME objects.${module}.symbols
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=${CALC_OBJECTS_DIR}/${module}.o
                   -DIMPORTS=${imports} -DEXPORTS=${exports}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/Objects/CheckSymbols.cmake)
endfunction()

# objects_link_test(<name> SOURCES <file>... [MODULES <module>...] [LIBRARIES <lib>...]
#                   [DEFINITIONS <definition>...])
# A test program made of its sources, the deliverable object files of MODULES
# (as built in <build>/objects) and LIBRARIES.
function(objects_link_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;MODULES;LIBRARIES;DEFINITIONS")
  add_executable(${name} ${ARG_SOURCES})
  foreach(module IN LISTS ARG_MODULES)
    set(object ${CALC_OBJECTS_DIR}/${module}.o)
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${name} PRIVATE ${object})
    add_dependencies(${name} ${module})
  endforeach()
  target_include_directories(${name} PRIVATE ${FIRMWARE_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${name} PRIVATE ${PROJECT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  gtest_discover_tests(${name} NO_PRETTY_VALUES TEST_PREFIX "objects.${name}.")
endfunction()

objects_symbols_test(calc_screen_object
  IMPORTS ${OBJECTS_IMPORT_DISPLAY} ${OBJECTS_IMPORT_BUZZER} ${OBJECTS_IMPORT_EVENT}
          ${OBJECTS_IMPORT_SELECTOR} ${OBJECTS_IMPORT_SETTINGS} HAL_GetTick ${OBJECTS_IMPORT_PRINTING}
  EXPORTS CalcScreen caclModeBin caclModeDec caclModeHex executeBinOperator executeDecOperator
          executeHexOperator calcMode prevCalcMode)
objects_symbols_test(menu_screen_object
  IMPORTS ${OBJECTS_IMPORT_DISPLAY} ${OBJECTS_IMPORT_BUZZER} ${OBJECTS_IMPORT_EVENT}
          ${OBJECTS_IMPORT_SELECTOR} ${OBJECTS_IMPORT_SETTINGS} ${OBJECTS_IMPORT_PRINTING}
  EXPORTS MenuScreen menuItemArray MenuScreen_Item_SetButtonSoundDuration
          MenuScreen_Item_SetActiveButtonSoundFrequency MenuScreen_Item_SetInactiveButtonSoundFrequency)
objects_symbols_test(display_object
  IMPORTS charToSegmDictionary HAL_GPIO_WritePin
  EXPORTS ZORDISPLAY_writeString ZORDISPLAY_writeChar ZORDISPLAY_writeSegmCode ZORDISPLAY_setDot
          ZORDISPLAY_updateDisplay ZORDISPLAY_sendDataToSegm displayMemory dotMemory)

objects_link_test(objects_calc_screen
  SOURCES Objects/CalcObjectTests.cpp MODULES calc_screen_object LIBRARIES screens_fakes)
objects_link_test(objects_menu_screen
  SOURCES Objects/MenuStepTests.cpp MODULES menu_screen_object LIBRARIES screens_fakes
  DEFINITIONS EXPECTED_ACTIVE_STEP=50)
objects_link_test(objects_menu_screen_firmware
  SOURCES Objects/MenuStepTests.cpp LIBRARIES screens_firmware_modules screens_fakes
  DEFINITIONS EXPECTED_ACTIVE_STEP=100)
objects_link_test(objects_display
  SOURCES Objects/DisplayObjectTests.cpp MODULES display_object)
# The keypad scan and the display refresh call by call: with the drivers'
# sources, and with the display_object module in place of the display's.
set(OBJECTS_PIN_CALL_SOURCES
    Objects/PinCallsTest.cpp ${CMAKE_SOURCE_DIR}/Libs/ZorButtons/ZorButtons.cpp
    ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplayDictionary.cpp)
objects_link_test(pin_calls_drivers
  SOURCES ${OBJECTS_PIN_CALL_SOURCES} ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplay.cpp)
objects_link_test(pin_calls_display_object
  SOURCES ${OBJECTS_PIN_CALL_SOURCES} MODULES display_object)
