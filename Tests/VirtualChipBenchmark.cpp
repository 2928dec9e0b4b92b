// Prints how fast the host build runs on the virtual chip: virtual seconds
// of the calculator's firmware per host second, with the front end asking
// for time in steps of 1 ms (as the terminal simulator does) and in one go.
#include <chrono>
#include <cstdio>
#include <exception>

#include "HostTarget.h"

namespace {

double run(board::TimeUs virtualUs, board::TimeUs step) {
  sim::HostTarget target({}, sim::HostTarget::defaultFirmwarePath());
  const auto start = std::chrono::steady_clock::now();
  for (board::TimeUs t = step; t <= virtualUs; t += step) target.runUntil(t);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  try {
    constexpr board::TimeUs kMinute = 60'000'000;
    for (const board::TimeUs step : {board::TimeUs{1000}, kMinute}) {
      const double seconds = run(kMinute, step);
      std::printf("one minute of virtual time in steps of %llu us: %.3f s host, %.1fx real time\n",
                  static_cast<unsigned long long>(step), seconds, 60.0 / seconds);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "virtual_chip_benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}
