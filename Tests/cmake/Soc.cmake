# The chip model at register level, one file per peripheral: registers
# written and read at their addresses, virtual time moved by hand.
add_executable(soc_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/AdcTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/DmaTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/GpioTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/RccTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/RtcTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/SignalsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/SysTickTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/SystemControlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Soc/TimerTest.cpp)
target_link_libraries(soc_tests PRIVATE soc GTest::gtest_main)
target_compile_options(soc_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(soc_tests NO_PRETTY_VALUES TEST_PREFIX "soc." DISCOVERY_TIMEOUT 60)
