// A target whose firmware is a few lines of test code driving the board's
// pins: it shows the last key pressed and how long it was held ("KKLL": key
// number, then tenths of a second), "----" before the first press, lights the
// point of the digit at RES2's position, and beeps at each press. It can
// halt at a given time.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "../Trace/BoardPins.h"
#include "Target.h"

namespace testterm {

class FakeTarget final : public sim::Target {
 public:
  explicit FakeTarget(std::optional<board::TimeUs> haltAt = std::nullopt,
                      std::string reason = "Error_Handler called from the fake firmware")
      : haltAt_(haltAt), reason_(std::move(reason)) {}

  board::Board& board() override { return board_; }
  const board::Board& board() const override { return board_; }
  board::TimeUs now() const override { return now_; }
  bool halted() const override { return halted_; }
  std::string haltReason() const override { return halted_ ? reason_ : ""; }
  std::string kind() const override { return "fake"; }

  void runUntil(board::TimeUs time) override {
    while (now_ < time) {
      const board::TimeUs nextTick = (now_ / 1000 + 1) * 1000;
      now_ = std::min(time, nextTick);
      if (now_ == nextTick && !halted_) tick();
    }
  }

 private:
  static board::Segments segmentsOf(char c) {
    static const board::Segments kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    return c == '-' ? board::Segments{0x40} : board::Segments{0};
  }

  void tick() {
    if (haltAt_ && now_ >= *haltAt_) {
      halted_ = true;
      board_.setTone(now_, 0.0);
      return;
    }
    for (int k = 0; k < board::kKeyCount; ++k) {
      const auto key = static_cast<board::Key>(k);
      const bool held = board_.isHeld(key);
      if (held && !pressedAt_[k]) {
        pressedAt_[k] = now_;
        board_.setTone(now_, 500.0);
        beepEnd_ = now_ + 100'000;
      } else if (!held && pressedAt_[k]) {
        const double tenths = static_cast<double>(now_ - *pressedAt_[k]) / 100'000.0;
        char text[8];
        std::snprintf(text, sizeof text, "%02d%02d", k, static_cast<int>(std::lround(tenths)) % 100);
        text_ = text;
        pressedAt_[k].reset();
      }
    }
    if (beepEnd_ && now_ >= *beepEnd_) {
      board_.setTone(now_, 0.0);
      beepEnd_.reset();
    }
    const int position = 3 - static_cast<int>(now_ / 1000 % 4);
    board::Segments segments = segmentsOf(text_[static_cast<std::size_t>(position)]);
    if (position == dotPosition()) segments = static_cast<board::Segments>(segments | board::kSegDot);
    boardpins::showDigit(board_, now_, position, segments);
  }

  int dotPosition() const {
    const int raw = board_.knobRaw(board::Knob::RES2);
    return 3 - raw / 1024;
  }

  board::Board board_;
  board::TimeUs now_ = 0;
  std::optional<board::TimeUs> haltAt_;
  std::string reason_;
  bool halted_ = false;
  std::string text_ = "----";
  std::optional<board::TimeUs> pressedAt_[board::kKeyCount];
  std::optional<board::TimeUs> beepEnd_;
};

}  // namespace testterm
