// What the virtual chip sees of the board: levels on its pins, the analog
// readings its ADC converts and the tone on the buzzer pin. The host target
// connects it to the board model; the chip library itself knows no board.
#pragma once

#include <cstdint>

#include "BoardTypes.h"

namespace vchip {

using TimeUs = board::TimeUs;

class BoardLink {
 public:
  virtual ~BoardLink() = default;
  // A push-pull output (or an open-drain output driving low) changed level.
  virtual void driveOutput(TimeUs time, board::PinId pin, bool high) = 0;
  // The pin stopped driving: input, analog, alternate function or open-drain high.
  virtual void releaseOutput(TimeUs time, board::PinId pin) = 0;
  // The level the board presents on a pin; Floating when nothing drives it.
  virtual board::Level inputLevel(board::PinId pin) const = 0;
  // The 12-bit reading of ADC channel `channel` (0 = PA0, 1 = PA1, ...).
  virtual std::uint16_t analogReading(int channel) const = 0;
  // The square wave on the buzzer pin, 0 = silent.
  virtual void setTone(TimeUs time, double hz) = 0;
};

struct ChipOptions {
  bool lseFault = false;          // the 32.768 kHz crystal never starts
  std::uint32_t tickStartMs = 0;  // the millisecond counter at power-on
};

}  // namespace vchip
