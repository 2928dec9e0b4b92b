# calcsim installed into a prefix of its own runs from there: the version,
# and a scenario run with the chip library and host firmware image installed
# beside it (not the build tree's).
add_test(NAME install.calcsim
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-test
                 -DSCENARIO=${CMAKE_SOURCE_DIR}/Scenarios/greeting.scn
                 "-DBUNDLED=${CALC_BUNDLED_UNICORN_SONAME}"
                 -P ${CMAKE_CURRENT_LIST_DIR}/../Install/InstallCheck.cmake)
set_tests_properties(install.calcsim PROPERTIES TIMEOUT 600)

# The bash completion offers the options, the command, and scenario files after it.
add_test(NAME install.completion
         COMMAND bash -c [[source "$0" && cd "$1" &&
                           COMP_WORDS=(calcsim --tr) COMP_CWORD=1 && _calcsim && echo "${COMPREPLY[*]}" &&
                           COMP_WORDS=(calcsim --image x.elf r) COMP_CWORD=3 && _calcsim && echo "${COMPREPLY[*]}" &&
                           COMP_WORDS=(calcsim --trace run gre) COMP_CWORD=3 && _calcsim && echo "${COMPREPLY[*]}" &&
                           COMP_WORDS=(calcsim --w) COMP_CWORD=1 && _calcsim && echo "${COMPREPLY[*]}"]]
                 ${CMAKE_SOURCE_DIR}/Sim/App/calcsim.bash-completion ${CMAKE_SOURCE_DIR}/Scenarios)
set_tests_properties(install.completion PROPERTIES
  PASS_REGULAR_EXPRESSION "^--trace --trace-every-ms\nrun\ngreeting.scn\n--wav --web\n$")

# Every option in calcsim --help is in the manual page and the completion.
add_test(NAME install.options-documented
         COMMAND ${CMAKE_COMMAND} -DCALCSIM=$<TARGET_FILE:calcsim> -DMANPAGE=${CMAKE_SOURCE_DIR}/Sim/App/calcsim.1
                 -DCOMPLETION=${CMAKE_SOURCE_DIR}/Sim/App/calcsim.bash-completion
                 -P ${CMAKE_CURRENT_LIST_DIR}/../Install/OptionsDocumented.cmake)
