// The keys at pin level: row decoder IC3, the three matrix rows on the
// column lines (pull-ups on the board) and the four direct keys.
#pragma once

#include <array>
#include <cstdint>

#include "BoardTypes.h"

namespace board {

class KeypadModel {
 public:
  // Nets whose level the keypad presents to the chip.
  static constexpr std::array<Net, 8> kInputNets{Net::COL0, Net::COL1, Net::COL2, Net::COL3,
                                                 Net::BUT0, Net::BUT1, Net::BUT2, Net::BUT3};

  // The level of one of IC3's inputs changed; an undriven input counts as low.
  // Returns true when that changes the selected row.
  bool setDecoderInput(Net net, bool high);

  void setHeld(Key key, bool held);
  bool isHeld(Key key) const { return (held_ & bit(key)) != 0; }

  // What the keypad presents on `net`: a column is Low while a held key of
  // the selected row closes it and High (pull-up) otherwise; a direct line is
  // Low while its key is held and Floating otherwise. Other nets: Floating.
  Level level(Net net) const;

 private:
  static constexpr int kNoRow = -1;
  static constexpr std::uint16_t bit(Key key) {
    return static_cast<std::uint16_t>(1U << static_cast<int>(key));
  }
  int selectedRow() const { return enabled_ && address_ < 3 ? address_ : kNoRow; }

  std::uint8_t address_ = 0;  // IC3_C:IC3_B:IC3_A
  bool enabled_ = false;      // IC3_EN
  std::uint16_t held_ = 0;    // one bit per key code
};

}  // namespace board
