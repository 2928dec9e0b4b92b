# Every option that calcsim --help lists is in the manual page and offered by
# the bash completion:
#   cmake -DCALCSIM=... -DMANPAGE=calcsim.1 -DCOMPLETION=calcsim.bash-completion -P OptionsDocumented.cmake
execute_process(COMMAND ${CALCSIM} --help RESULT_VARIABLE code OUTPUT_VARIABLE help)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "calcsim --help: exit code ${code}")
endif()
# An option starts a word, or follows "[", "(" or "|".
string(REGEX REPLACE "[][(|;]" " " help "${help}")
string(REGEX MATCHALL "(^|[\n ])(-h|--[a-z][a-z-]*[a-z])" found "${help}")
set(options)
foreach(match IN LISTS found)
  string(STRIP "${match}" option)
  list(APPEND options ${option})
endforeach()
list(REMOVE_DUPLICATES options)
list(LENGTH options count)
if(count LESS 10)
  message(FATAL_ERROR "calcsim --help lists only: ${options}")
endif()

# The manual page as text: roff's "\-" is a minus, font changes dropped.
file(READ ${MANPAGE} manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX REPLACE "\\\\f[BIRP]" "" manual "${manual}")
# The completion's list of options.
file(READ ${COMPLETION} completion)
string(REGEX MATCH "compgen -W '(-[^']*)'" offered "${completion}")
set(offered " ${CMAKE_MATCH_1} ")

set(missing)
foreach(option IN LISTS options)
  if(NOT manual MATCHES "(^|[^a-z-])${option}([^a-z-]|$)")
    list(APPEND missing "${option} (manual page)")
  endif()
  if(NOT offered MATCHES " ${option} ")
    list(APPEND missing "${option} (bash completion)")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "calcsim --help lists options that are not documented: ${missing}")
endif()
message(STATUS "documented: ${options}")
