/*
 * Follows the levels of the decoder and shift register inputs and works out which digit is lit
 * with which segments. setInput stores the levels, and a change that can alter the picture goes on
 * to refresh, which updates the lit digit and notes when the previous one went dark. shown builds
 * the picture for a given time from those records, so no periodic update is needed.
 */
#include "DisplayModel.h"

namespace board {

void DisplayModel::setInput(TimeUs time, Net net, bool high) {
  switch (net) {
    case Net::IC1_A:
      setAddressBit(0, high);
      break;
    case Net::IC1_B:
      setAddressBit(1, high);
      break;
    case Net::IC1_C:
      setAddressBit(2, high);
      break;
    case Net::IC1_EN:
      enabled_ = high;
      break;
    case Net::IC2_DATA:
      data_ = high;
      return;
    case Net::IC2_CLK:
      // The stages shift towards the last one on the clock's rising edge:
      // after eight clocks the first bit sent sits in the last stage.
      if (high && !clock_) stages_ = static_cast<std::uint8_t>((stages_ << 1) | (data_ ? 1 : 0));
      clock_ = high;
      return;
    case Net::IC2_UPDATE: {
      const bool rising = high && !update_;
      update_ = high;
      // Only a rising edge copies the stages to the outputs; latching the same pattern again
      // changes nothing.
      if (!rising || outputs_ == stages_) return;
      if (enabled_) ++glitches_;
      outputs_ = stages_;
      break;
    }
    default:
      return;
  }
  refresh(time);
}

void DisplayModel::setAddressBit(int bit, bool high) {
  const auto mask = static_cast<std::uint8_t>(1U << bit);
  const auto next = static_cast<std::uint8_t>(high ? (address_ | mask) : (address_ & ~mask));
  if (next == address_) return;
  // Going from digit 1 to 2 changes two bits, so with the decoder enabled it passes through 0 or 3
  // and counts twice.
  if (enabled_) ++glitches_;
  address_ = next;
}

int DisplayModel::litDigit() const {
  return enabled_ && address_ <= 3 ? address_ : kNoDigit;
}

void DisplayModel::refresh(TimeUs time) {
  const int next = litDigit();
  if (current_ != kNoDigit && current_ != next) {
    Digit& previous = digits_[static_cast<std::size_t>(current_)];
    previous.lit = false;
    previous.darkSince = time;
  }
  current_ = next;
  if (next == kNoDigit) return;
  Digit& digit = digits_[static_cast<std::size_t>(next)];
  digit.lit = true;
  digit.everLit = true;
  digit.segments = static_cast<Segments>(~outputs_);  // a low output lights its segment
}

DisplayState DisplayModel::shown(TimeUs now) const {
  DisplayState state;
  for (std::size_t k = 0; k < digits_.size(); ++k) {
    const Digit& digit = digits_[k];
    const bool visible = digit.lit || (digit.everLit && now < digit.darkSince + kPersistenceUs);
    // Digit-select 0 is the rightmost position, index 3. A digit switched off at 5000 stays
    // visible up to 24999 and is dark from 25000 on.
    state.digits[3 - k] = visible ? digit.segments : Segments{0};
  }
  return state;
}

}  // namespace board
