# What the script-mode tests of calcsim's command line share:
# run_calcsim(ARGS...) sets code, out and err in the caller;
# expect(CODE REGEX TEXT WHAT) fails the test unless the exit code is CODE and
# TEXT matches REGEX, showing both outputs.

function(run_calcsim)
  execute_process(COMMAND ${CALCSIM} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(code "${code}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect code_wanted regex text what)
  if(NOT code STREQUAL "${code_wanted}" OR NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: exit code ${code} (expected ${code_wanted}), looking for '${regex}'\n"
                        "stdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()
