// The ADC's external inputs (ADC1_IN0 .. ADC1_IN15, RM0383 11.3.3): what
// the outside presents on each, as the 12-bit reading it converts to. The
// chip reads them when it converts; whoever joins the chip to a board
// connects a source to each pin that carries a signal. An unconnected input
// reads 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace soc {

class AnalogInputs {
 public:
  static constexpr unsigned kChannels = 16;
  using Source = std::function<std::uint16_t()>;

  void connect(unsigned channel, Source source) { sources_.at(channel) = std::move(source); }
  std::uint16_t reading(unsigned channel) const {
    if (channel >= kChannels || !sources_[channel]) return 0;
    return sources_[channel]();
  }

 private:
  std::array<Source, kChannels> sources_{};
};

}  // namespace soc
