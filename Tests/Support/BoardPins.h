// Drives the board's pins by hand the way the firmware's drivers do, for
// tests of the board model and of what is built on it.
#pragma once

#include "Board.h"

namespace testsupport {

// The buzzer's net toggling as a timer channel drives it for a tone of `hz`
// (0: the net let go, silence).
inline void setTone(board::Board& board, board::TimeUs time, double hz) {
  if (hz > 0.0) {
    board.driveNetToggling(time, board::Net::BUZZER, 2.0 * hz);
  } else {
    board.driveNet(time, board::Net::BUZZER, board::Level::Floating);
  }
}

using board::Net;
using board::Segments;
using board::TimeUs;

class BoardPins {
 public:
  explicit BoardPins(board::Board& board) : board_(board) {}

  void set(TimeUs time, Net net, bool high) {
    board_.driveNet(time, net, high ? board::Level::High : board::Level::Low);
  }

  // One display refresh: decoder off, address, eight bits (point first, then
  // g .. a, lit = low) each with a clock pulse, latch pulse, decoder on.
  void loadDigit(TimeUs time, int selectNumber, Segments segments) {
    set(time, Net::IC1_EN, false);
    set(time, Net::IC1_A, (selectNumber & 1) != 0);
    set(time, Net::IC1_B, (selectNumber & 2) != 0);
    for (int bit = 7; bit >= 0; --bit) {
      set(time, Net::IC2_DATA, ((segments >> bit) & 1) == 0);
      set(time, Net::IC2_CLK, true);
      set(time, Net::IC2_CLK, false);
    }
    set(time, Net::IC2_UPDATE, true);
    set(time, Net::IC2_UPDATE, false);
    set(time, Net::IC1_EN, true);
  }

  // The same by display position (0 = leftmost): position p is digit-select
  // number 3 - p.
  void showDigit(TimeUs time, int position, Segments segments) { loadDigit(time, 3 - position, segments); }

  // Four refreshes, 1 ms apart, in digit-select order (rightmost digit
  // first). Returns the time of the last one.
  TimeUs loadFrame(TimeUs time, const board::DisplayState& shown) {
    for (int k = 0; k < 4; ++k) loadDigit(time + static_cast<TimeUs>(k) * 1000, k, shown.digits[3 - k]);
    return time + 3000;
  }

  // Selects a key row through IC3 the way the keypad scan does (rows 0..2),
  // or disables the decoder (row < 0).
  void selectRow(TimeUs time, int row) {
    if (row < 0) {
      set(time, Net::IC3_EN, false);
      return;
    }
    set(time, Net::IC3_A, (row & 1) != 0);
    set(time, Net::IC3_B, (row & 2) != 0);
    set(time, Net::IC3_C, (row & 4) != 0);
    set(time, Net::IC3_EN, true);
  }

 private:
  board::Board& board_;
};

}  // namespace testsupport
