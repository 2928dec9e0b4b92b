// Presses board keys the way a finger does: one key at a time, long enough
// for the keypad to recognise it, with a short pause after each press (or
// after a turn of a knob) before the next.
#pragma once

#include <optional>

#include "Board.h"

namespace live {

class Finger {
 public:
  static constexpr board::TimeUs kTapUs = 80'000;      // a short press
  static constexpr board::TimeUs kHoldUs = 1'100'000;  // past the long-press time
  static constexpr board::TimeUs kGapUs = 60'000;      // after a press
  // After a turn of a knob the next key waits this long, so that the firmware
  // has taken up the new position (its filter averages 20 readings, 1 ms
  // apart) and the display shows the mode the key is meant for.
  static constexpr board::TimeUs kKnobSettleUs = 100'000;

  // Free to press a key at `now`: none held, the pause after the last one over.
  bool ready(board::TimeUs now) const { return !held_ && now >= freeAt_; }
  // The earliest time the finger is free (valid while no key is held).
  board::TimeUs freeAt() const { return freeAt_; }
  // Presses `key` at `now` (only when ready), for a tap or a hold.
  void press(board::Board& board, board::TimeUs now, board::Key key, bool hold);
  // Keeps the finger from the keys until `time`, e.g. while the firmware
  // follows a knob that has just been turned.
  void restUntil(board::TimeUs time);

  // The time the held key is let go, if one is held.
  std::optional<board::TimeUs> releaseAt() const {
    return held_ ? std::optional<board::TimeUs>(held_->releaseAt) : std::nullopt;
  }
  // Lets go of the held key if its time has come.
  void apply(board::Board& board, board::TimeUs now);

 private:
  struct Holding {
    board::Key key;
    board::TimeUs releaseAt;
  };

  std::optional<Holding> held_;
  board::TimeUs freeAt_ = 0;
};

}  // namespace live
