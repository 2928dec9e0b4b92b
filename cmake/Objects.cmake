# The object-module deliverables: single firmware sources compiled alone, with
# the firmware's options, into <build>/objects/<name>.o. The same rules serve
# the host and the cross build, so build/f411/objects holds them for the chip.
#
#   calc_screen_object   Core/Screens/CalcScreen.cpp, as in the firmware
#   menu_screen_object   Core/Screens/MenuScreen.cpp, active-tone step 50 Hz
#   display_object       Libs/ZorDisplay/ZorDisplay.cpp, as in the firmware

set(CALC_OBJECTS_DIR ${CMAKE_BINARY_DIR}/objects)

# calc_object_module(<name> <source> [DEFINITIONS <definition>...])
# Compiles <source> into the object library <name>_compile and copies its one
# object to ${CALC_OBJECTS_DIR}/<name>.o under the target <name>.
function(calc_object_module name source)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "DEFINITIONS")
  add_library(${name}_compile OBJECT ${source})
  # A deliverable carries the firmware's own code only, never the host's
  # instrumentation (sanitizers) that a directory may add to everything.
  get_target_property(inherited ${name}_compile COMPILE_OPTIONS)
  if(inherited)
    list(FILTER inherited EXCLUDE REGEX "sanitize")
    set_target_properties(${name}_compile PROPERTIES COMPILE_OPTIONS "${inherited}")
  endif()
  firmware_target_setup(${name}_compile)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name}_compile PRIVATE ${ARG_DEFINITIONS})
  endif()

  set(output ${CALC_OBJECTS_DIR}/${name}.o)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CALC_OBJECTS_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:${name}_compile> ${output}
    DEPENDS ${name}_compile $<TARGET_OBJECTS:${name}_compile>
    COMMENT "Object module ${name}.o"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()

calc_object_module(calc_screen_object ${CMAKE_SOURCE_DIR}/Core/Screens/CalcScreen.cpp)
calc_object_module(menu_screen_object ${CMAKE_SOURCE_DIR}/Core/Screens/MenuScreen.cpp
                   DEFINITIONS MENUSCREEN_ACTIVEFREQSTEP=50)
calc_object_module(display_object ${CMAKE_SOURCE_DIR}/Libs/ZorDisplay/ZorDisplay.cpp)
