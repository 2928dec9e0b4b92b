# calcsim's command line as a person meets it, run by CTest in script mode:
#   cmake -DCALCSIM=... -DMODE=usage|malformed|repeatable -DWORK=dir [-DSCENARIO=file] -P ScenarioCli.cmake

function(run_calcsim)
  execute_process(COMMAND ${CALCSIM} ${ARGN}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(code "${code}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_code wanted what)
  if(NOT code STREQUAL "${wanted}")
    message(FATAL_ERROR "${what}: exit code ${code}, expected ${wanted}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

function(expect_match regex text what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for '${regex}' in:\n${text}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})

if(MODE STREQUAL "usage")
  run_calcsim(--help)
  expect_code(0 "--help")
  expect_match("usage: calcsim" "${out}" "--help")
  run_calcsim(--frobnicate)
  expect_code(2 "unknown option")
  expect_match("calcsim: unknown option '--frobnicate'" "${err}" "unknown option")
  run_calcsim(run)
  expect_code(2 "run without files")
  expect_match("run needs at least one scenario file" "${err}" "run without files")
  run_calcsim(run ${WORK}/no-such-file.scn)
  expect_code(2 "missing file")
  expect_match("no-such-file.scn: cannot read the file: No such file or directory" "${err}" "missing file")

elseif(MODE STREQUAL "malformed")
  # The board never starts for a malformed file: the error comes first.
  file(WRITE ${WORK}/malformed.scn "# fine so far\nat 100\nexpect display \"hel\"\n")
  file(WRITE ${WORK}/past.scn "at 100\nat 50\n")
  run_calcsim(run ${WORK}/malformed.scn)
  expect_code(2 "malformed display text")
  expect_match("malformed.scn:3: display text: the text must be 4 digits wide" "${err}" "malformed display text")
  run_calcsim(run ${WORK}/past.scn ${WORK}/malformed.scn)
  expect_code(2 "two malformed files")
  expect_match("past.scn:2: at 50 is in the past" "${err}" "at in the past")
  expect_match("past.scn: refused, malformed at line 2\n.*malformed.scn: refused, malformed at line 3" "${out}"
               "a summary line per file")

elseif(MODE STREQUAL "repeatable")
  run_calcsim(--trace run ${SCENARIO})
  expect_code(0 "first run")
  set(first "${out}")
  run_calcsim(--trace run ${SCENARIO})
  expect_code(0 "second run")
  if(NOT first STREQUAL out)
    file(WRITE ${WORK}/first.trace "${first}")
    file(WRITE ${WORK}/second.trace "${out}")
    message(FATAL_ERROR "two runs of ${SCENARIO} gave different traces: see ${WORK}/first.trace and second.trace")
  endif()
  expect_match("display \"hell\"" "${first}" "the trace shows the display")

else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
