// Presses board keys the way a finger does: one key at a time, long enough
// for the keypad to recognise it, with a short pause between presses. Keys
// typed faster than that wait their turn.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "Board.h"

namespace sim {

class Finger {
 public:
  static constexpr board::TimeUs kTapUs = 80'000;      // a short press
  static constexpr board::TimeUs kHoldUs = 1'100'000;  // past the long-press time
  static constexpr board::TimeUs kGapUs = 60'000;      // between two presses
  static constexpr std::size_t kMaxWaiting = 16;

  // Adds a press; false when too many are already waiting.
  bool queue(board::Key key, bool hold);

  // Virtual time of the next press or release, if one is due.
  std::optional<board::TimeUs> nextEventAt(board::TimeUs now) const;
  // Performs the press or release due at `now`, if any.
  void apply(board::Board& board, board::TimeUs now);
  // Lets go of the key held now (before the board is left alone).
  void lift(board::Board& board, board::TimeUs now);

  std::optional<board::Key> held() const {
    return held_ ? std::optional<board::Key>(held_->key) : std::nullopt;
  }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Touch {
    board::Key key;
    board::TimeUs duration;
  };
  struct Holding {
    board::Key key;
    board::TimeUs releaseAt;
  };

  std::deque<Touch> waiting_;
  std::optional<Holding> held_;
  board::TimeUs freeAt_ = 0;  // the earliest time of the next press
};

}  // namespace sim
