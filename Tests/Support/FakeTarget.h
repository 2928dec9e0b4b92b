// A stand-in for the firmware on its chip: a target that drives the board's
// pins the way the display refresh does, one digit per millisecond, and runs
// scripted events at their times. With KeyEcho it plays a small firmware of
// its own: it shows the last key pressed and how long it was held ("KKLL":
// key number, then tenths of a second), "----" before the first press,
// lights the point of the digit at RES2's position, beeps at each press, and
// can halt at a given time.
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "BoardPins.h"
#include "KnobPositions.h"
#include "Target.h"

namespace testsupport {

class FakeTarget : public sim::Target {
 public:
  using Event = std::function<void(FakeTarget&)>;

  struct KeyEcho {
    std::optional<TimeUs> haltAt;  // halts (and goes silent) here
    std::string reason = "Error_Handler called from the fake firmware";
  };

  explicit FakeTarget(sim::TargetOptions targetOptions = {}) : options(targetOptions) {}
  explicit FakeTarget(KeyEcho echo) : keyEcho_(true) {
    show(kDashes);
    if (echo.haltAt) {
      at(*echo.haltAt, [reason = std::move(echo.reason)](FakeTarget& t) {
        t.tone(0.0);
        t.halt(reason);
      });
    }
  }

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
        if (keyEcho_) echoKeys();
        if (onTick) onTick(*this);
        const int select = static_cast<int>((now_ / 1000) % 4);
        board::Segments segments = shown_.digits[static_cast<std::size_t>(3 - select)];
        if (keyEcho_ && 3 - select == dotPosition())
          segments = static_cast<board::Segments>(segments | board::kSegDot);
        pins_.loadDigit(now_, select, segments);
      }
      nextTickUs_ += 1000;
    }
    if (time > now_) now_ = time;
  }

  // ---- script ----
  void at(TimeUs time, Event event) { events_.emplace(time, std::move(event)); }
  void show(const board::DisplayState& shown) { shown_ = shown; }
  void tone(double hz) { testsupport::setTone(board_, now_, hz); }
  void halt(std::string reason) {
    halted_ = true;
    haltReason_ = std::move(reason);
  }

  std::function<void(FakeTarget&)> onTick;  // runs every ms while running
  sim::TargetOptions options;
  int runCalls = 0;

 private:
  static constexpr board::DisplayState kDashes{{0x40, 0x40, 0x40, 0x40}};

  static board::Segments segmentsOf(char c) {
    static const board::Segments kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    return c >= '0' && c <= '9' ? kDigits[c - '0'] : board::Segments{0};
  }

  void echoKeys() {
    for (int k = 0; k < board::kKeyCount; ++k) {
      const bool held = board_.isHeld(static_cast<board::Key>(k));
      if (held && !pressedAt_[k]) {
        pressedAt_[k] = now_;
        testsupport::setTone(board_, now_, 500.0);
        beepEnd_ = now_ + 100'000;
      } else if (!held && pressedAt_[k]) {
        const double tenths = static_cast<double>(now_ - *pressedAt_[k]) / 100'000.0;
        char text[8];
        std::snprintf(text, sizeof text, "%02d%02d", k, static_cast<int>(std::lround(tenths)) % 100);
        for (std::size_t p = 0; p < 4; ++p) shown_.digits[p] = segmentsOf(text[p]);
        pressedAt_[k].reset();
      }
    }
    if (beepEnd_ && now_ >= *beepEnd_) {
      testsupport::setTone(board_, now_, 0.0);
      beepEnd_.reset();
    }
  }

  int dotPosition() const { return 3 - sim::knobReading(board_, board::Knob::RES2) / 1024; }

  board::Board board_{sim::kKnobsAtPowerUp};
  BoardPins pins_{board_};
  board::DisplayState shown_{};
  TimeUs now_ = 0;
  TimeUs nextTickUs_ = 1000;
  bool halted_ = false;
  std::string haltReason_;
  std::multimap<TimeUs, Event> events_;
  bool keyEcho_ = false;
  std::optional<TimeUs> pressedAt_[board::kKeyCount];
  std::optional<TimeUs> beepEnd_;
};

}  // namespace testsupport
