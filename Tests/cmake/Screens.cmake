# Screens: the calculator (three modes, mode selection) and the settings menu,
# run pass by pass as the main loop runs them, against fakes of the modules
# they import.

add_library(screens_fakes STATIC ${CMAKE_CURRENT_SOURCE_DIR}/Screens/ScreenFakes.cpp)
target_include_directories(screens_fakes PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/Screens ${FIRMWARE_INCLUDE_DIRS})
target_compile_options(screens_fakes PRIVATE ${PROJECT_WARNINGS})

# The screen modules as the firmware builds them.
add_library(screens_firmware_modules STATIC
            ${CMAKE_SOURCE_DIR}/Core/Screens/CalcScreen.cpp
            ${CMAKE_SOURCE_DIR}/Core/Screens/MenuScreen.cpp)
firmware_target_setup(screens_firmware_modules)

add_executable(screens_tests
               Screens/ScreenLoop.cpp
               Screens/OperatorTests.cpp
               Screens/BinaryModeTests.cpp
               Screens/DecimalModeTests.cpp
               Screens/HexModeTests.cpp
               Screens/ModeSelectionTests.cpp
               Screens/MenuScreenTests.cpp)
target_link_libraries(screens_tests PRIVATE screens_firmware_modules screens_fakes GTest::gtest_main)
target_compile_options(screens_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(screens_tests NO_PRETTY_VALUES TEST_PREFIX "screens.")
