# The C library's heap (_sbrk in Core/Src/sysmem.cpp), linked with the
# linker-script symbols it needs. The absolute _Min_Stack_Size needs a
# position-dependent program.
add_executable(heap_tests ${CMAKE_CURRENT_LIST_DIR}/../Heap/SysmemTest.cpp ${CMAKE_SOURCE_DIR}/Core/Src/sysmem.cpp)
set_target_properties(heap_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(heap_tests PRIVATE ${PROJECT_WARNINGS} -fno-pie)
target_link_options(heap_tests PRIVATE -no-pie -Wl,--defsym=_Min_Stack_Size=0x400 -Wl,--defsym=_estack=_end+0x2000)
target_link_libraries(heap_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(heap_tests NO_PRETTY_VALUES TEST_PREFIX "heap.")
