# Checks the symbols of one object module.
#   cmake -DNM=<nm> -DOBJECT=<file.o> -DIMPORTS=<regex> -DEXPORTS=<name,name,...> -P CheckSymbols.cmake
# Every undefined symbol has to match IMPORTS as a whole; every name of
# EXPORTS has to be defined with external linkage.

cmake_minimum_required(VERSION 3.25)

foreach(var NM OBJECT IMPORTS EXPORTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckSymbols: ${var} is not given")
  endif()
endforeach()
if(NOT EXISTS ${OBJECT})
  message(FATAL_ERROR "${OBJECT} does not exist: build its target first")
endif()

# Names listed by nm in the POSIX format ("name type [value size]").
function(symbols_of out)
  execute_process(COMMAND ${NM} ${ARGN} --format=posix ${OBJECT}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${OBJECT}: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

symbols_of(imported --undefined-only)
set(unexpected "")
foreach(name IN LISTS imported)
  if(NOT name MATCHES "^(${IMPORTS})$")
    list(APPEND unexpected "${name}")
  endif()
endforeach()

symbols_of(exported --defined-only --extern-only)
string(REPLACE "," ";" wanted "${EXPORTS}")
set(missing "")
foreach(name IN LISTS wanted)
  if(NOT name IN_LIST exported)
    list(APPEND missing "${name}")
  endif()
endforeach()

get_filename_component(module ${OBJECT} NAME)
if(unexpected OR missing)
  list(JOIN unexpected " " unexpected)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "${module}: imports it should not: [${unexpected}]; exports missing: [${missing}]")
endif()
list(JOIN imported " " imported)
message(STATUS "${module} imports: ${imported}")
