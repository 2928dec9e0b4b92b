# Installs the build into a fresh prefix and runs calcsim from there:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DSCENARIO=file -P InstallCheck.cmake

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${code}):\n${out}\n${err}")
endif()
foreach(installed bin/calcsim lib/calcsim/libnative_core.so lib/calcsim/libsoc.so lib/calcsim/calc_firmware.so
                  share/man/man1/calcsim.1 share/bash-completion/completions/calcsim)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "cmake --install left out ${installed}:\n${out}")
  endif()
endforeach()

execute_process(COMMAND ${PREFIX}/bin/calcsim --version
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "^calcsim [0-9]+\\.[0-9]+" OR NOT out MATCHES "\nUnicorn 2\\.[1-9]"
   OR NOT out MATCHES "\nBoost [0-9]" OR NOT out MATCHES "\nlibelf [0-9]")
  message(FATAL_ERROR "installed calcsim --version: exit ${code}\n${out}\n${err}")
endif()

# The loader reports where each library comes from: they must be the
# installed ones, found relative to calcsim.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs ${PREFIX}/bin/calcsim run ${SCENARIO}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "passed on host")
  message(FATAL_ERROR "installed calcsim run ${SCENARIO}: exit ${code}\n${out}\n${err}")
endif()
foreach(library libnative_core.so libsoc.so calc_firmware.so ${BUNDLED})
  if(NOT err MATCHES "calling init: ${PREFIX}/(bin/\\.\\./)?lib/calcsim/${library}")
    message(FATAL_ERROR "installed calcsim did not load ${PREFIX}/lib/calcsim/${library}:\n${err}")
  endif()
endforeach()
if(err MATCHES "calling init: ${BUILD_DIR}/Sim/")
  message(FATAL_ERROR "installed calcsim loaded a library from the build tree:\n${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
