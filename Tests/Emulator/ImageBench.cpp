// Prints how fast the flash image runs on the emulated chip: a few seconds
// of the greeting and of key presses, with the statistics report.
//   image_bench ELF [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "ImageTarget.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: image_bench ELF [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  try {
    sim::TargetOptions options;
    options.statistics = true;
    emu::ImageTarget target(options, argv[1]);
    const board::TimeUs end = static_cast<board::TimeUs>(seconds * 1e6);
    // After the greeting, a digit key every 300 ms: the tick, the screens
    // and the buzzer all work.
    for (board::TimeUs t = 1000; t <= end; t += 1000) {
      target.runUntil(t);
      if (t > 12'000'000 && t % 300'000 == 0) target.board().press(t, board::Key::S5);
      if (t > 12'000'000 && t % 300'000 == 100'000) target.board().release(t, board::Key::S5);
    }
    std::printf("%s", target.statisticsReport().c_str());
    if (target.halted()) std::printf("halted: %s\n", target.haltReason().c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "image_bench: %s\n", error.what());
    return 1;
  }
}
