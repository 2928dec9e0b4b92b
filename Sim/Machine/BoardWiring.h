// The machine: the chip's pins joined to the board's nets, in one place for
// both cores (the host build's and the flash image's). The chip's side of a
// pin (what its GPIO port drives: a level, or a timer's toggling wave)
// drives the net; what the board presents on a net (the keypad's lines) the
// outside drives onto the pin; a potentiometer's volts reach the ADC input
// of its pin, against the board's supply as the reference.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Board.h"
#include "Soc/Stm32f411.h"
#include "Soc/VirtualClock.h"

namespace machine {

// A pin of the chip: its port ('A', 'B', 'C', 'H') and number.
struct ChipPin {
  char port;
  std::uint8_t number;  // 0 .. 15
  friend constexpr bool operator==(ChipPin a, ChipPin b) { return a.port == b.port && a.number == b.number; }
};

// The board's wiring: the pin each net reaches.
ChipPin pinOf(board::Net net);
// The net at a pin; empty where no net reaches it.
std::optional<board::Net> netAt(ChipPin pin);

class BoardWiring {
 public:
  // Joins them now: the board's inputs reach the pins at once, and the
  // board hears what the chip drives.
  BoardWiring(soc::Stm32f411& chip, board::Board& board, const soc::VirtualClock& clock);
  ~BoardWiring();
  BoardWiring(const BoardWiring&) = delete;
  BoardWiring& operator=(const BoardWiring&) = delete;

  // The chip's power goes: it lets go of every net (the board stays).
  void releaseAll();

 private:
  void chipChanged(unsigned port, std::uint16_t pins);
  void boardChanged(board::Net net);

  soc::Stm32f411& chip_;
  board::Board& board_;
  const soc::VirtualClock& clock_;
  std::array<soc::PortPins*, 4> pins_{};  // by the wiring's port order
  bool released_ = false;
};

}  // namespace machine
