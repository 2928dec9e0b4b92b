// Drives the board's display pins as the display driver does, one digit per
// millisecond, for tests that need pin traffic without the firmware.
#pragma once

#include "Board.h"

namespace boardpins {

inline void drive(board::Board& board, board::TimeUs time, board::Net net, bool high) {
  board.driveOutput(time, board::pinOf(net), high);
}

// Loads and lights the digit at `position` (0 = leftmost) with `segments`,
// all at virtual time `time`: decoder off, eight bits out (first bit sent
// ends in the last stage; a low output lights its segment), latch, address,
// decoder on.
inline void showDigit(board::Board& board, board::TimeUs time, int position, board::Segments segments) {
  using board::Net;
  drive(board, time, Net::IC1_EN, false);
  for (int bit = 7; bit >= 0; --bit) {
    drive(board, time, Net::IC2_DATA, ((segments >> bit) & 1U) == 0);
    drive(board, time, Net::IC2_CLK, true);
    drive(board, time, Net::IC2_CLK, false);
  }
  drive(board, time, Net::IC2_UPDATE, true);
  drive(board, time, Net::IC2_UPDATE, false);
  const int select = 3 - position;
  drive(board, time, Net::IC1_A, (select & 1) != 0);
  drive(board, time, Net::IC1_B, (select & 2) != 0);
  drive(board, time, Net::IC1_EN, true);
}

// One whole frame, rightmost digit first, starting at `time`, 1 ms apart.
inline void showFrame(board::Board& board, board::TimeUs time, const board::DisplayState& shown) {
  for (int step = 0; step < 4; ++step) {
    const int position = 3 - step;
    showDigit(board, time + static_cast<board::TimeUs>(step) * 1000, position,
              shown.digits[static_cast<std::size_t>(position)]);
  }
}

}  // namespace boardpins
