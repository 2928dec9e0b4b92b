# calcsim's --snapshot, as a person meets it, run by CTest in script mode:
#   cmake -DCALCSIM=... -DWORK=dir -DSCENARIO=hexadecimal.scn -P CalcsimSnapshot.cmake
# The scenario ends showing "000.9" in hexadecimal mode (RES2 at position 2).

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/CalcsimScript.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run_calcsim(--snapshot ${WORK}/board.svg run ${SCENARIO})
expect(0 "passed on host" "${out}" "a scenario run with a snapshot")
file(READ ${WORK}/board.svg svg)
if(NOT svg MATCHES "^<\\?xml [^\n]*\n<svg xmlns=\"http://www.w3.org/2000/svg\"" OR NOT svg MATCHES "</svg>\n$")
  message(FATAL_ERROR "board.svg is not a whole SVG document:\n${svg}")
endif()
# Lit: every segment of "9" but e on the right digit, the point of digit 2
# and its mode name, RES2's mark at position 2; dark: the middle bar of each 0.
foreach(lit seg-3-a seg-3-b seg-3-c seg-3-d seg-3-f seg-3-g seg-0-a dot-2 marker-2 tick-RES2-2 tick-RES1-0)
  if(NOT svg MATCHES "id=\"${lit}\" class=\"[a-z]+ on\"")
    message(FATAL_ERROR "board.svg: ${lit} is not lit:\n${svg}")
  endif()
endforeach()
foreach(dark seg-3-e seg-0-g seg-1-g seg-2-g dot-0 dot-1 dot-3 marker-0 tick-RES2-0)
  if(NOT svg MATCHES "id=\"${dark}\" class=\"[a-z]+\"")
    message(FATAL_ERROR "board.svg: ${dark} is lit:\n${svg}")
  endif()
endforeach()
if(NOT svg MATCHES "RES2  pos 2  raw 1535")
  message(FATAL_ERROR "board.svg does not show RES2 at position 2:\n${svg}")
endif()

run_calcsim(--snapshot ${WORK}/no/such/dir/board.svg run ${SCENARIO})
expect(3 "no/such/dir/board.svg: cannot write the board's picture" "${err}" "a snapshot that cannot be written")
run_calcsim(--snapshot ${WORK}/board.svg)
expect(2 "--snapshot goes with run" "${err}" "a snapshot without run")
