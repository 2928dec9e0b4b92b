# The chip emulator: ELF loading, register models, the processor's
# exceptions, faults and sleep on small test images of its own (built here
# with arm-none-eabi-gcc), the flash image itself, and every scenario file
# run on the flash image with calcsim.
find_program(CALC_ARM_GCC arm-none-eabi-gcc)
if(NOT CALC_ARM_GCC)
  message(FATAL_ERROR "arm-none-eabi-gcc not found: the emulator's test images need it (scripts/setup installs it)")
endif()
set(EMULATOR_IMAGE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../EmulatorImages)
set(EMULATOR_IMAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/emulator-images)
set(EMULATOR_IMAGE_FLAGS -mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 -mfloat-abi=hard -O2 -g -ffreestanding
                         -nostdlib -ffp-contract=off -Wall -Wextra -Werror)
set(EMULATOR_IMAGES)

# emulator_test_image(<name> SOURCES <file>... [OPTIONS <compiler option>...] [LINKED])
# LINKED: a linked image (the test images' linker script, libgcc).
function(emulator_test_image name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "LINKED" "" "SOURCES;OPTIONS")
  set(libraries)
  if(ARG_LINKED)
    list(APPEND ARG_OPTIONS -T ${EMULATOR_IMAGE_SOURCES}/image.ld)
    set(libraries -lgcc)
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND ${EMULATOR_IMAGE_SOURCES}/)
  set(output ${EMULATOR_IMAGE_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EMULATOR_IMAGE_DIR}
    COMMAND ${CALC_ARM_GCC} ${EMULATOR_IMAGE_FLAGS} -I${EMULATOR_IMAGE_SOURCES} ${ARG_OPTIONS} ${ARG_SOURCES}
            ${libraries} -o ${output}
    DEPENDS ${ARG_SOURCES} ${EMULATOR_IMAGE_SOURCES}/image.ld ${EMULATOR_IMAGE_SOURCES}/testimage.h
            ${EMULATOR_IMAGE_SOURCES}/workload.h
    COMMENT "Building the emulator test image ${name}"
    VERBATIM)
  set(EMULATOR_IMAGES ${EMULATOR_IMAGES} ${output} PARENT_SCOPE)
endfunction()

emulator_test_image(unmodelled.elf LINKED SOURCES startup.c unmodelled.c)
emulator_test_image(exceptions.elf LINKED SOURCES startup.c exceptions.c)
emulator_test_image(sleep.elf LINKED SOURCES startup.c sleep.c)
emulator_test_image(timing.elf LINKED SOURCES startup.c timing.c)
emulator_test_image(branches.elf LINKED SOURCES startup.c branches.S)
foreach(fault RANGE 1 10)
  emulator_test_image(fault${fault}.elf LINKED SOURCES startup.c faults.c OPTIONS -DFAULT=${fault})
endforeach()
foreach(setup RANGE 1 2)
  emulator_test_image(setup${setup}.elf LINKED SOURCES startup.c setups.c OPTIONS -DSETUP=${setup})
endforeach()
# Images the emulator must refuse.
emulator_test_image(outside.elf LINKED SOURCES startup.c outside.c OPTIONS -Wl,--section-start=.outside=0x60000000)
emulator_test_image(novectors.elf LINKED SOURCES startup.c outside.c
                    OPTIONS -Wl,--section-start=.isr_vector=0x08004000 -Wl,--section-start=.outside=0x08008000)
emulator_test_image(badstack.elf LINKED SOURCES startup.c outside.c
                    OPTIONS -DBAD_STACK_POINTER -Wl,--section-start=.outside=0x08008000)
emulator_test_image(object.o SOURCES outside.c OPTIONS -c)
add_custom_target(emulator_test_images DEPENDS ${EMULATOR_IMAGES})

add_executable(emulator_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorCoverageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorLoadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorProfileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorProcessorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorThumbCodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorTimingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorStatisticsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorFirmwareTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorHistoryTest.cpp)
target_include_directories(emulator_tests PRIVATE ${EMULATOR_IMAGE_SOURCES})
target_link_libraries(emulator_tests PRIVATE emulator scenario nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_options(emulator_tests PRIVATE ${PROJECT_WARNINGS})
# Built the same way as in the image, for the bit-exact comparison.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../Emulator/EmulatorProcessorTest.cpp
                            PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
target_compile_definitions(emulator_tests PRIVATE EMULATOR_TEST_IMAGES="${EMULATOR_IMAGE_DIR}"
                                                  CALC_FIRMWARE_ELF="${CALC_FIRMWARE_ELF}"
                                                  CALC_SCENARIOS="${CMAKE_SOURCE_DIR}/Scenarios")
add_dependencies(emulator_tests emulator_test_images)
gtest_discover_tests(emulator_tests NO_PRETTY_VALUES TEST_PREFIX "emulator." DISCOVERY_TIMEOUT 60)

# Every scenario file on the flash image; skipped when the image is missing
# (the f411 preset builds it).
file(GLOB CALC_SCENARIO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Scenarios/*.scn)
foreach(file ${CALC_SCENARIO_FILES})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME scenario.image.${name}
           COMMAND sh -c [[test -f "$1" || { echo "skipped: no flash image at $1"; exit 77; }; exec "$0" --image "$1" run "$2"]]
                   $<TARGET_FILE:calcsim> ${CALC_FIRMWARE_ELF} ${file})
  set_tests_properties(scenario.image.${name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()

# calcsim --stats on the image: the service tick's cost and the emulation speed.
add_test(NAME emulator.cli.stats
         COMMAND sh -c [[test -f "$1" || { echo "skipped: no flash image at $1"; exit 77; }; exec "$0" --image "$1" --stats run "$2"]]
                 $<TARGET_FILE:calcsim> ${CALC_FIRMWARE_ELF} ${CMAKE_SOURCE_DIR}/Scenarios/greeting.scn)
set_tests_properties(emulator.cli.stats PROPERTIES
  TIMEOUT 600 SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "passed on image.*\nservice tick: instructions min [0-9]+ median [0-9]+ max [0-9]+\nservice tick: cycles min [0-9]+ median [0-9]+ max [0-9]+ \\([0-9.]+ % of the 1 ms budget\\)\n[0-9.]+ simulated seconds per wall second\n")

# An image cut short after its segments runs, and calcsim says that its
# symbols are missing.
add_test(NAME emulator.cli.cut-symbols
         COMMAND sh -c [[offset=$(od -An -t u4 -j 32 -N 4 "$1" | tr -d ' ') &&
                         head -c "$offset" "$1" > "$2" && exec "$0" --image "$2" run "$3"]]
                 $<TARGET_FILE:calcsim> ${EMULATOR_IMAGE_DIR}/sleep.elf
                 ${CMAKE_CURRENT_BINARY_DIR}/emulator-cli-cut.elf ${CMAKE_SOURCE_DIR}/Scenarios/greeting.scn)
set_tests_properties(emulator.cli.cut-symbols PROPERTIES
  PASS_REGULAR_EXPRESSION "calcsim: warning: [^\n]*no symbols \\(the file ends before its section headers")

# calcsim --coverage, --profile and --perfetto on the image: the three files
# are written, genhtml turns the tracefile into HTML without a warning, the
# trace-event file parses as JSON, and the costliest functions are printed.
find_program(CALC_GENHTML genhtml REQUIRED)
find_program(CALC_PYTHON python3 REQUIRED)
add_test(NAME emulator.cli.coverage_profile_html
         COMMAND sh -c [[
           test -f "$1" || { echo "skipped: no flash image at $1"; exit 77; }
           out="$(mktemp -d)" && trap 'rm -rf "$out"' EXIT
           "$0" --image "$1" --coverage "$out/run.info" --profile "$out/run.folded" --perfetto "$out/run.json" \
             run "$2" >"$out/stdout" || { cat "$out/stdout"; exit 1; }
           cat "$out/stdout"
           grep -q '^SF:.*/Core/Src/main.cpp$' "$out/run.info" || { echo "no record of Core/Src/main.cpp"; exit 1; }
           grep -q '^BRDA:' "$out/run.info" || { echo "no branch records"; exit 1; }
           "$3" --quiet --branch-coverage -o "$out/html" "$out/run.info" 2>"$out/genhtml.err"
           test -s "$out/genhtml.err" && { echo "genhtml warned:"; cat "$out/genhtml.err"; exit 1; }
           test -f "$out/html/index.html" || { echo "no index.html"; exit 1; }
           grep -q '^Reset_Handler;main;runScreen;CalcScreen' "$out/run.folded" || { echo "no inlined screens"; exit 1; }
           "$4" -c 'import json,sys; t=json.load(open(sys.argv[1])); assert {e["ph"] for e in t["traceEvents"]} >= {"M","X","C","i"}' "$out/run.json"
           echo "html written"]]
                 $<TARGET_FILE:calcsim> ${CALC_FIRMWARE_ELF} ${CMAKE_SOURCE_DIR}/Scenarios/hexadecimal.scn
                 ${CALC_GENHTML} ${CALC_PYTHON})
set_tests_properties(emulator.cli.coverage_profile_html PROPERTIES
  TIMEOUT 600 SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "costliest functions \\(modelled cycles, [0-9]+ in all\\):.*html written")

# Figures, not a test: build/<preset>/Tests/image_bench ELF [SECONDS] prints
# how fast the flash image runs on the emulated chip.
add_executable(image_bench ${CMAKE_CURRENT_LIST_DIR}/../Emulator/ImageBench.cpp)
target_compile_options(image_bench PRIVATE ${PROJECT_WARNINGS})
target_link_libraries(image_bench PRIVATE emulator)
