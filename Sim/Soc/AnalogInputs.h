// The ADC's external inputs (ADC1_IN0 .. ADC1_IN15, RM0383 11.3.3) as
// signals: the voltage that the outside presents on each, and the reference
// (VREF+) that the converter measures against. Whoever joins the chip to a
// board sets them; the ADC reads them when it converts. An unconnected
// input, or one with no reference, reads 0.
#pragma once

#include <array>
#include <cstdint>

namespace soc {

class AnalogInputs {
 public:
  static constexpr unsigned kChannels = 16;
  // A 12-bit conversion has 4096 steps from 0 V to VREF+ (RM0383 11.1, and
  // the datasheet's ADC characteristics).
  static constexpr std::uint32_t kFullScale = 4096;

  // The 12-bit result for `volts` against `reference`: the step it falls
  // in, clamped to 0 .. 4095.
  static constexpr std::uint16_t reading(double volts, double reference) {
    if (!(reference > 0.0) || !(volts > 0.0)) return 0;
    const double steps = volts / reference * kFullScale;
    return steps >= kFullScale - 1 ? static_cast<std::uint16_t>(kFullScale - 1)
                                   : static_cast<std::uint16_t>(steps);
  }
  // The voltage in the middle of a 12-bit result's step: reading() gives the
  // result back.
  static constexpr double voltsOf(std::uint16_t reading, double reference) {
    return (static_cast<double>(reading) + 0.5) * reference / kFullScale;
  }

  void setVolts(unsigned channel, double volts) { volts_.at(channel) = volts; }
  double volts(unsigned channel) const { return channel < kChannels ? volts_[channel] : 0.0; }
  void setReference(double volts) { reference_ = volts; }
  double reference() const { return reference_; }
  template <typename Archive>
  void archive(Archive& archive) {
    archive(volts_, reference_);
  }
  // What a 12-bit conversion of the channel gives now.
  std::uint16_t reading(unsigned channel) const { return reading(volts(channel), reference_); }

 private:
  std::array<double, kChannels> volts_{};
  double reference_ = 0.0;
};

}  // namespace soc
