// A stand-in for the firmware on its chip: a scripted target that drives
// the board's pins the way the display refresh does, once per ms, and runs
// scripted events at their times.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "BoardPins.h"
#include "DisplayText.h"
#include "Target.h"

namespace scenariotest {

using board::TimeUs;

class FakeTarget : public sim::Target {
 public:
  using Event = std::function<void(FakeTarget&)>;

  explicit FakeTarget(sim::TargetOptions targetOptions = {}) : options(targetOptions) {}

  board::Board& board() override { return board_; }
  const board::Board& board() const override { return board_; }
  TimeUs now() const override { return now_; }
  bool halted() const override { return halted_; }
  std::string haltReason() const override { return haltReason_; }
  std::string kind() const override { return "fake"; }

  void runUntil(TimeUs time) override {
    ++runCalls;
    while (nextTickUs_ <= time) {
      now_ = nextTickUs_;
      for (auto it = events_.begin(); it != events_.end() && it->first <= now_;) {
        Event event = std::move(it->second);
        it = events_.erase(it);
        event(*this);
      }
      if (!halted_) {
        if (onTick) onTick(*this);
        const int select = static_cast<int>((now_ / 1000) % 4);
        pins_.loadDigit(now_, select, shown_.digits[static_cast<std::size_t>(3 - select)]);
      }
      nextTickUs_ += 1000;
    }
    if (time > now_) now_ = time;
  }

  // ---- script ----
  void at(TimeUs time, Event event) { events_.emplace(time, std::move(event)); }
  void show(const char* text) { shown_ = std::get<board::DisplayState>(scenario::parseDisplayText(text)); }
  void tone(double hz) { board_.setTone(now_, hz); }
  void halt(std::string reason) {
    halted_ = true;
    haltReason_ = std::move(reason);
  }

  std::function<void(FakeTarget&)> onTick;  // runs every ms while running
  sim::TargetOptions options;
  int runCalls = 0;

 private:
  board::Board board_;
  boardtest::BoardPins pins_{board_};
  board::DisplayState shown_{};
  TimeUs now_ = 0;
  TimeUs nextTickUs_ = 1000;
  bool halted_ = false;
  std::string haltReason_;
  std::multimap<TimeUs, Event> events_;
};

}  // namespace scenariotest
