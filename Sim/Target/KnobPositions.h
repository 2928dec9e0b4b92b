// The knobs in a person's words: a position is the middle of the band of
// raw readings that the firmware's mode selector gives that position. The
// board knows only the reading; the scenarios and the live views speak of
// positions through this one table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Board.h"

namespace sim {

struct KnobPositions {
  int count;
  std::array<std::uint16_t, 4> raw;  // the middle of each position's band
};

// RES1: 2 positions, RES2: 4 (board::Knob order).
inline constexpr std::array<KnobPositions, 2> kKnobPositions{{
    {2, {3071, 1023, 0, 0}},
    {4, {3583, 2559, 1535, 511}},
}};

inline int knobPositionCount(board::Knob knob) {
  return kKnobPositions.at(static_cast<std::size_t>(knob)).count;
}

// The middle of a position's band; empty for a position the knob lacks.
inline std::optional<std::uint16_t> knobPositionRaw(board::Knob knob, int position) {
  const KnobPositions& entry = kKnobPositions.at(static_cast<std::size_t>(knob));
  if (position < 0 || position >= entry.count) return std::nullopt;
  return entry.raw[static_cast<std::size_t>(position)];
}

// Both knobs at position 0, where a person finds them at power-up.
inline constexpr board::KnobReadings kKnobsAtPowerUp{kKnobPositions[0].raw[0], kKnobPositions[1].raw[0]};

// Turns a knob to the middle of a position; std::out_of_range for a
// position the knob lacks.
inline void setKnobPosition(board::Board& board, board::TimeUs time, board::Knob knob, int position) {
  const auto raw = knobPositionRaw(knob, position);
  if (!raw) {
    throw std::out_of_range(std::string(board::knobName(knob)) + " has positions 0.." +
                            std::to_string(knobPositionCount(knob) - 1) + ", not " +
                            std::to_string(position));
  }
  board.setKnobRaw(time, knob, *raw);
}

}  // namespace sim
