# Figures, not a test: build/<preset>/Tests/soak_benchmark [--image ELF] [HOURS] [SEED]
# (a simulated day of random use on the host build; shorter on the flash image).
if(TARGET virtual_chip AND TARGET calc_firmware AND TARGET emulator)
  add_executable(soak_benchmark ${CMAKE_CURRENT_LIST_DIR}/../SoakBenchmark.cpp)
  target_link_libraries(soak_benchmark PRIVATE virtual_chip emulator)
  target_compile_options(soak_benchmark PRIVATE ${PROJECT_WARNINGS})
endif()
