# calcsim's --vcd and --wav with run, as a person meets them, run by CTest in
# script mode:
#   cmake -DCALCSIM=... -DWORK=dir -DSCENARIO=file -P CalcsimRecordings.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/CalcsimScript.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run_calcsim(--vcd ${WORK}/run.vcd --wav=${WORK}/run.wav run ${SCENARIO})
expect(0 "passed on host" "${out}" "a scenario run with recordings")
file(READ ${WORK}/run.vcd vcd LIMIT 4096)
if(NOT vcd MATCHES "\\$timescale 1 ns \\$end" OR NOT vcd MATCHES "\\$var wire 1 [^ ]+ IC2_CLK \\$end"
   OR NOT vcd MATCHES "\\$enddefinitions \\$end")
  message(FATAL_ERROR "run.vcd has no complete header:\n${vcd}")
endif()
file(READ ${WORK}/run.wav wav LIMIT 44 HEX)
file(SIZE ${WORK}/run.wav size)
math(EXPR data "${size} - 44")
# RIFF ... WAVE, PCM, mono, 44100 Hz, 16 bits; the data size filled in at the end.
string(SUBSTRING "${wav}" 80 8 data_field)
math(EXPR expected_field "${data}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT wav MATCHES "^52494646........57415645666d7420100000000100010044ac0000" OR data LESS 44100)
  message(FATAL_ERROR "run.wav is no 44.1 kHz mono WAV with sound (${size} bytes): ${wav}")
endif()
string(SUBSTRING "${data_field}" 6 2 b3)
string(SUBSTRING "${data_field}" 4 2 b2)
string(SUBSTRING "${data_field}" 2 2 b1)
string(SUBSTRING "${data_field}" 0 2 b0)
math(EXPR header_data "0x${b3}${b2}${b1}${b0}")
if(NOT header_data EQUAL data)
  message(FATAL_ERROR "run.wav's header gives ${header_data} bytes of sound, the file holds ${data}")
endif()

run_calcsim(--vcd ${WORK}/two.vcd run ${SCENARIO} ${SCENARIO})
expect(2 "--vcd and --wav record one run: give a single scenario file" "${err}" "two files to record")

run_calcsim(--wav ${WORK}/no-such-dir/run.wav run ${SCENARIO})
expect(3 "cannot create the WAV file '.*no-such-dir/run.wav': No such file or directory" "${err}"
       "a file that cannot be created")

# A recording that cannot be written to the end fails the run, even when every
# expectation was met (Linux's /dev/full refuses every write).
run_calcsim(--wav /dev/full run ${SCENARIO})
expect(3 "could not write the WAV file '/dev/full' completely" "${err}" "a recording cut short")
