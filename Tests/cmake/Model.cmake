# The reference model's second opinion: random scenarios written by a model of
# the calculator apart from the firmware, run with calcsim on both targets
# (a fixed seed, a modest count; scripts/soak runs any seed and count).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CALC_DIFFERENTIAL ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../Model/differential.py
    --calcsim $<TARGET_FILE:calcsim> --seed 1 --count 6 --actions 40)
add_test(NAME model.differential.host
         COMMAND ${CALC_DIFFERENTIAL} --keep ${CMAKE_CURRENT_BINARY_DIR}/differential-host)
add_test(NAME model.differential.image
         COMMAND ${CALC_DIFFERENTIAL} --image ${CALC_FIRMWARE_ELF}
                 --keep ${CMAKE_CURRENT_BINARY_DIR}/differential-image)
set_tests_properties(model.differential.host model.differential.image PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
