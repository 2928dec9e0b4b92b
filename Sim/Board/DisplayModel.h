// The display at pin level: digit decoder IC1, segment shift register IC2
// and the four digits behind them.
#pragma once

#include <array>
#include <cstdint>

#include "BoardTypes.h"

namespace board {

class DisplayModel {
 public:
  // A digit that has not been lit for this long is dark.
  static constexpr TimeUs kPersistenceUs = 20000;

  // The level of one of the display's inputs changed (IC1_A, IC1_B, IC1_C,
  // IC1_EN, IC2_DATA, IC2_CLK, IC2_UPDATE); an undriven input counts as low.
  void setInput(TimeUs time, Net net, bool high);

  DisplayState shown(TimeUs now) const;
  std::uint64_t glitches() const { return glitches_; }

  template <typename Archive>
  void archive(Archive& archive) {
    archive(address_, enabled_, data_, clock_, update_, stages_, outputs_, current_, glitches_);
    for (Digit& digit : digits_) archive(digit.segments, digit.lit, digit.everLit, digit.darkSince);
  }

 private:
  static constexpr int kNoDigit = -1;

  struct Digit {
    Segments segments = 0;
    bool lit = false;
    bool everLit = false;
    TimeUs darkSince = 0;  // when it was last switched off
  };

  // Digit-select number 0..3 that the decoder lights, or kNoDigit.
  int litDigit() const;
  void setAddressBit(int bit, bool high);
  // Lights what the decoder and the latch select now.
  void refresh(TimeUs time);

  std::uint8_t address_ = 0;     // IC1_C:IC1_B:IC1_A
  bool enabled_ = false;         // IC1_EN
  bool data_ = false;            // IC2_DATA
  bool clock_ = false;           // IC2_CLK
  bool update_ = false;          // IC2_UPDATE
  std::uint8_t stages_ = 0;      // shift stages, bit 0 = first stage
  std::uint8_t outputs_ = 0xFF;  // latched outputs, active low; all dark at power-up
  int current_ = kNoDigit;
  std::array<Digit, 4> digits_{};  // by digit-select number
  std::uint64_t glitches_ = 0;
};

}  // namespace board
