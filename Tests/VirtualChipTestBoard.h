// A board powered with one of the virtual chip's test firmwares, the
// program picked, and every level change of the board's nets recorded.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Board.h"
#include "HostTarget.h"

namespace vchip_test {

using board::TimeUs;

constexpr TimeUs ms(double value) {
  return static_cast<TimeUs>(value * 1000.0);
}

struct NetEvent {
  TimeUs time;
  board::Net net;
  board::Level level;
  friend bool operator==(const NetEvent& a, const NetEvent& b) {
    return a.time == b.time && a.net == b.net && a.level == b.level;
  }
};

class NetRecorder : public board::BoardObserver {
 public:
  void onNetLevel(TimeUs time, board::Net net, board::Level level) override {
    events.push_back({time, net, level});
  }
  void onTone(TimeUs time, double hz) override { tones.emplace_back(time, hz); }

  // When `net` changed between driven levels (its first drive included).
  std::vector<TimeUs> changes(board::Net net) const {
    std::vector<TimeUs> times;
    board::Level last = board::Level::Floating;
    for (const NetEvent& event : events) {
      if (event.net != net || event.level == board::Level::Floating) continue;
      if (last != board::Level::Floating && event.level != last) times.push_back(event.time);
      last = event.level;
    }
    return times;
  }
  // The index of the first event on `net`, or -1.
  int firstIndex(board::Net net) const {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].net == net && events[i].level != board::Level::Floating) return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<NetEvent> events;
  std::vector<std::pair<TimeUs, double>> tones;
};

class TestBoard {
 public:
  TestBoard(const std::string& firmware, int program, const sim::TargetOptions& options = {})
      : target(options, firmware) {
    target.board().addObserver(&recorder);
    global<int>("testProgram") = program;
  }
  ~TestBoard() { target.board().removeObserver(&recorder); }
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  template <typename T>
  volatile T& global(const char* name) {
    void* address = target.firmwareSymbol(name);
    if (address == nullptr) throw std::logic_error(std::string("the test firmware has no ") + name);
    return *static_cast<volatile T*>(address);
  }

  // The events the firmware logged, one letter each.
  std::string log() {
    const volatile char* letters = &global<char>("testLog");
    return std::string(const_cast<const char*>(letters),
                       static_cast<std::size_t>(global<int>("testLogLength")));
  }
  std::uint32_t value(int index) { return (&global<std::uint32_t>("testValues"))[index]; }

  void runTo(TimeUs time) { target.runUntil(time); }

  sim::HostTarget target;
  NetRecorder recorder;
};

}  // namespace vchip_test
