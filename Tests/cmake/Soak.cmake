# Figures, not a test: build/<preset>/Tests/soak_benchmark [--image ELF] [HOURS] [SEED]
# (a simulated day of random use on the host build; shorter on the flash image).
# --web types the keys through the browser view's driver and server.
add_executable(soak_benchmark ${CMAKE_CURRENT_LIST_DIR}/../Soak/SoakBenchmark.cpp)
target_link_libraries(soak_benchmark PRIVATE host_target emulator web_ui)
target_compile_options(soak_benchmark PRIVATE ${PROJECT_WARNINGS})
