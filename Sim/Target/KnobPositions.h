// The knobs in a person's words. A raw reading (0 .. 4095) is what the
// firmware reads for a wiper's volts: the chip's 12-bit conversion against
// the board's supply; a reading stands for the middle of its step. A
// position is the middle of the band of raw readings that the firmware's
// mode selector gives that position. The board knows only volts; the
// scenarios, the live views and the traces speak of readings and positions
// through this one place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Board.h"
#include "Soc/AnalogInputs.h"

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

inline constexpr std::uint16_t kMaxKnobReading = soc::AnalogInputs::kFullScale - 1;

// The raw reading of a wiper at `volts`.
inline constexpr std::uint16_t knobReading(double volts) {
  return soc::AnalogInputs::reading(volts, board::kSupplyVolts);
}
inline std::uint16_t knobReading(const board::Board& board, board::Knob knob) {
  return knobReading(board.knobVolts(knob));
}
// The volts that read as `raw` (the middle of its step).
inline constexpr double knobVolts(std::uint16_t raw) {
  return soc::AnalogInputs::voltsOf(raw, board::kSupplyVolts);
}

// Both knobs at position 0, where a person finds them at power-up.
inline constexpr board::KnobVolts kKnobsAtPowerUp{knobVolts(kKnobPositions[0].raw[0]),
                                                  knobVolts(kKnobPositions[1].raw[0])};
static_assert(knobReading(knobVolts(0)) == 0 && knobReading(knobVolts(kMaxKnobReading)) == kMaxKnobReading &&
              knobReading(knobVolts(3583)) == 3583);

// Turns a knob to the volts that read as `raw`; std::out_of_range for a
// reading beyond 4095.
inline void setKnobReading(board::Board& board, board::TimeUs time, board::Knob knob, std::uint16_t raw) {
  if (raw > kMaxKnobReading) {
    throw std::out_of_range(std::string(board::knobName(knob)) + " reading " + std::to_string(raw) +
                            " is out of range 0.." + std::to_string(kMaxKnobReading));
  }
  board.setKnobVolts(time, knob, knobVolts(raw));
}

// Turns a knob to the middle of a position; std::out_of_range for a
// position the knob lacks.
inline void setKnobPosition(board::Board& board, board::TimeUs time, board::Knob knob, int position) {
  const auto raw = knobPositionRaw(knob, position);
  if (!raw) {
    throw std::out_of_range(std::string(board::knobName(knob)) + " has positions 0.." +
                            std::to_string(knobPositionCount(knob) - 1) + ", not " +
                            std::to_string(position));
  }
  setKnobReading(board, time, knob, *raw);
}

}  // namespace sim
