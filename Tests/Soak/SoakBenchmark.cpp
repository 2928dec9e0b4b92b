// Prints what a long run costs: simulated hours of random key presses, long
// presses and knob turns on the host build (or the flash image with --image),
// with the wall time, the process's memory along the way (it must not grow
// with simulated time), the display glitches the board saw and the
// diagnostics (a halted processor) - both expected to be 0.
//   soak_benchmark [--image ELF] [HOURS] [SEED]     (HOURS: 24 on the host, 0.5 on the image)
// With --web the keys are typed through the browser view instead, as a tab
// sends them: its board driver at the fastest pace, its server publishing
// every frame's state on loopback (HOURS: 1).
//   soak_benchmark --web [--image ELF] [HOURS] [SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "BoardDriver.h"
#include "BoardState.h"
#include "HostTarget.h"
#include "ImageTarget.h"
#include "InputQueue.h"
#include "KnobPositions.h"
#include "Target.h"
#include "WebServer.h"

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
        sim::setKnobPosition(target_.board(), target_.now(), board::Knob::RES2, pick(0, 3));
        wait(200);
      } else if (what < 78) {
        sim::setKnobPosition(target_.board(), target_.now(), board::Knob::RES1, pick(0, 1));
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

// The browser view's frame loop (WebUi) with a tab typing: keys, held
// keys and knob turns, at most a few waiting at a time.
class WebTypist {
 public:
  WebTypist(sim::Target& target, unsigned seed)
      : target_(target),
        server_("127.0.0.1", 0, inputs_),
        driver_(target, live::Speed::Fastest, false, web::BoardDriver::Clock::now()),
        random_(seed) {}

  void typeUntil(TimeUs end) {
    static constexpr char kKeys[] = "0123456789abcdefABCDEF+-*/&|^[]{}";
    while (target_.now() < end) {
      const auto now = web::BoardDriver::Clock::now();
      const web::BoardState before = driver_.state(now);
      for (std::size_t waiting = before.waitingKeys; waiting < 4; ++waiting) {
        const char key = kKeys[std::uniform_int_distribution<std::size_t>(0, sizeof kKeys - 2)(random_)];
        if (inputs_.push(1, web::TypedKey{key})) ++keys_;
      }
      driver_.takeInputs(inputs_, now);
      driver_.advance(now + std::chrono::milliseconds(25));
      server_.publish(web::stateJson(driver_.state(web::BoardDriver::Clock::now())));
    }
  }
  unsigned long keys() const { return keys_; }

 private:
  sim::Target& target_;
  web::InputQueue inputs_{256};
  web::WebServer server_;
  web::BoardDriver driver_;
  std::mt19937 random_;
  unsigned long keys_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string image;
    int arg = 1;
    bool web = false;
    if (arg < argc && std::string(argv[arg]) == "--web") {
      web = true;
      ++arg;
    }
    if (arg + 1 < argc && std::string(argv[arg]) == "--image") {
      image = argv[arg + 1];
      arg += 2;
    }
    const double hours = arg < argc ? std::atof(argv[arg++]) : web ? 1.0 : (image.empty() ? 24.0 : 0.5);
    const unsigned seed = arg < argc ? static_cast<unsigned>(std::strtoul(argv[arg], nullptr, 10)) : 1U;
    if (!(hours > 0.0)) {
      std::fprintf(stderr, "usage: soak_benchmark [--web] [--image ELF] [HOURS] [SEED]\n");
      return 2;
    }
    std::unique_ptr<sim::Target> target = image.empty() ? host::makeHostTarget(sim::TargetOptions{})
                                                        : emu::makeImageTarget(sim::TargetOptions{}, image);
    RandomUser user(*target, seed);
    std::unique_ptr<WebTypist> typist;
    if (web) typist = std::make_unique<WebTypist>(*target, seed);
    const auto end = static_cast<TimeUs>(hours * static_cast<double>(kHour));
    const auto start = std::chrono::steady_clock::now();
    std::printf("soak on %s%s: %.2f simulated hours of random %s, seed %u\n", target->kind().c_str(),
                web ? " in the browser view" : "", hours, web ? "typed keys" : "keys and knobs", seed);
    target->runUntil(11000 * kMs);  // past the greeting
    const TimeUs report = end / 8 > 0 ? end / 8 : end;
    for (TimeUs mark = report; mark <= end; mark += report) {
      if (typist) {
        typist->typeUntil(mark);
      } else {
        user.actUntil(mark);
      }
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf(
          "  %7.2f h simulated  %8.1f s wall  resident %6ld KiB  peak %6ld KiB  %s %lu  beeps kept %zu\n",
          static_cast<double>(target->now()) / static_cast<double>(kHour), wall, statusKib("VmRSS"),
          statusKib("VmHWM"), typist ? "keys" : "actions", typist ? typist->keys() : user.actions(),
          target->board().beeps().size());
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
