// Prints what a long run costs: simulated hours of random key presses, long
// presses and knob turns on the host build (or the flash image with --image),
// with the wall time, the process's memory along the way (it must not grow
// with simulated time), the display glitches the board saw and the
// diagnostics (a halted processor) - both expected to be 0.
//   soak_benchmark [--image ELF] [HOURS] [SEED]     (HOURS: 24 on the host, 0.5 on the image)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "Target.h"

namespace {

using board::TimeUs;
constexpr TimeUs kMs = 1000;
constexpr TimeUs kHour = 3600 * 1000 * kMs;

// A figure of /proc/self/status in KiB: VmRSS (resident now), VmHWM (its peak).
long statusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    long kib = 0;
    if (name == field + ":" && status >> kib) return kib;
    status.ignore(4096, '\n');
  }
  return -1;
}

// A person at the board: keys tapped and held, knobs turned, pauses.
class RandomUser {
 public:
  RandomUser(sim::Target& target, unsigned seed) : target_(target), random_(seed) {}

  void actUntil(TimeUs end) {
    while (target_.now() < end) {
      const int what = pick(0, 99);
      if (what < 60) {
        key(static_cast<board::Key>(pick(0, 15)), 80);
      } else if (what < 70) {
        key(static_cast<board::Key>(pick(0, 15)), 1100);
      } else if (what < 75) {
        target_.board().setKnobPosition(target_.now(), board::Knob::RES2, pick(0, 3));
        wait(200);
      } else if (what < 78) {
        target_.board().setKnobPosition(target_.now(), board::Knob::RES1, pick(0, 1));
        wait(200);
      } else {
        wait(static_cast<TimeUs>(pick(100, 5000)));
      }
      target_.board().dropOldBeeps(1);  // as the live view does
      ++actions_;
    }
  }
  unsigned long actions() const { return actions_; }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  void wait(TimeUs ms) { target_.runUntil(target_.now() + ms * kMs); }
  void key(board::Key key, TimeUs ms) {
    target_.board().press(target_.now(), key);
    wait(ms);
    target_.board().release(target_.now(), key);
    wait(60);
  }

  sim::Target& target_;
  std::mt19937 random_;
  unsigned long actions_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string image;
    int arg = 1;
    if (arg + 1 < argc && std::string(argv[arg]) == "--image") {
      image = argv[arg + 1];
      arg += 2;
    }
    const double hours = arg < argc ? std::atof(argv[arg++]) : (image.empty() ? 24.0 : 0.5);
    const unsigned seed = arg < argc ? static_cast<unsigned>(std::strtoul(argv[arg], nullptr, 10)) : 1U;
    if (!(hours > 0.0)) {
      std::fprintf(stderr, "usage: soak_benchmark [--image ELF] [HOURS] [SEED]\n");
      return 2;
    }
    std::unique_ptr<sim::Target> target = image.empty() ? sim::makeHostTarget(sim::TargetOptions{})
                                                        : sim::makeImageTarget(sim::TargetOptions{}, image);
    RandomUser user(*target, seed);
    const auto end = static_cast<TimeUs>(hours * static_cast<double>(kHour));
    const auto start = std::chrono::steady_clock::now();
    std::printf("soak on %s: %.2f simulated hours of random keys and knobs, seed %u\n",
                target->kind().c_str(), hours, seed);
    target->runUntil(11000 * kMs);  // past the greeting
    const TimeUs report = end / 8 > 0 ? end / 8 : end;
    for (TimeUs mark = report; mark <= end; mark += report) {
      user.actUntil(mark);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("  %7.2f h simulated  %8.1f s wall  resident %6ld KiB  peak %6ld KiB  actions %lu\n",
                  static_cast<double>(target->now()) / static_cast<double>(kHour), wall, statusKib("VmRSS"),
                  statusKib("VmHWM"), user.actions());
      std::fflush(stdout);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int diagnostics = target->halted() ? 1 : 0;
    std::printf(
        "wall time %.1f s (%.0fx real time), peak memory %ld KiB, display glitches %llu, diagnostics %d\n",
        wall, static_cast<double>(target->now()) / 1e6 / wall, statusKib("VmHWM"),
        static_cast<unsigned long long>(target->board().glitchCount()), diagnostics);
    if (target->halted()) std::printf("  halted: %s\n", target->haltReason().c_str());
    return target->board().glitchCount() == 0 && diagnostics == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "soak_benchmark: %s\n", error.what());
    return 1;
  }
}
