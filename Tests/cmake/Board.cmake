# The board model at pin level.
add_executable(board_tests
    ${CMAKE_CURRENT_LIST_DIR}/../Board/BoardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Board/BoardDisplayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Board/BoardKeypadTest.cpp)
target_include_directories(board_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Support)
target_link_libraries(board_tests PRIVATE board_model target_interface GTest::gtest_main)
target_compile_options(board_tests PRIVATE ${PROJECT_WARNINGS})
gtest_discover_tests(board_tests NO_PRETTY_VALUES TEST_PREFIX "board." DISCOVERY_TIMEOUT 60)

# Figures, not a test: build/<preset>/Tests/board_benchmark
add_executable(board_benchmark ${CMAKE_CURRENT_LIST_DIR}/../Board/BoardBenchmark.cpp)
target_include_directories(board_benchmark PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Support)
target_link_libraries(board_benchmark PRIVATE board_model benchmark::benchmark)
target_compile_options(board_benchmark PRIVATE ${PROJECT_WARNINGS})
