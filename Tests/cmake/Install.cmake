# calcsim installed into a prefix of its own runs from there: the version,
# and a scenario run with the chip library and host firmware image installed
# beside it (not the build tree's).
if(TARGET calcsim AND TARGET calc_firmware)
  add_test(NAME install.calcsim
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-test
                   -DSCENARIO=${CMAKE_SOURCE_DIR}/Scenarios/greeting.scn
                   -P ${CMAKE_CURRENT_LIST_DIR}/../InstallCheck.cmake)
  set_tests_properties(install.calcsim PROPERTIES TIMEOUT 600)
endif()
