// A GPIO port (RM0383 chapter 8): mode, output type, speed, pull, input and
// output data, bit set/reset and alternate functions. Its outside is its 16
// pins (PortPins): outputs drive them (push-pull both ways, open drain low
// only); a pin in an alternate function carries the output of the block
// connected to that function (a timer channel), or is left alone; IDR reads
// the pins' levels, resolved with what the outside drives and the pull.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "Peripheral.h"
#include "Signals.h"
#include "VirtualClock.h"
#include "f411_gpio.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Gpio : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  enum Mode : std::uint32_t { kInput = 0, kOutput = 1, kAlternate = 2, kAnalog = 3 };

  // `letter`: 'A', 'B', 'C' or 'H' (ports A and B have their own reset values).
  Gpio(char letter, std::uint32_t base, const VirtualClock& clock, Diagnostics& diagnostics);

  PortPins& pins() { return pins_; }
  const PortPins& pins() const { return pins_; }
  Mode mode(unsigned pin) const { return static_cast<Mode>((moder_ >> (2 * pin)) & GPIOx_MODER::MODER_Msk); }
  unsigned alternateFunction(unsigned pin) const {
    return (afr_[pin / 8] >> (4 * (pin % 8))) & GPIOx_AFR::AFR_Msk;
  }
  // The pin carries `output` while it is in alternate function `function`.
  void connectAlternate(unsigned pin, unsigned function, AlternateOutput& output);
  // The levels the pins have now, by mask; a toggling pin's level now.
  std::uint32_t levels() const;
  bool level(unsigned pin) const { return ((levels() >> pin) & 1U) != 0; }
  // Runs after every change of the pins' configuration or levels, from the
  // chip's side or the outside's, with the pins whose level may have
  // changed (all of them after a change of configuration).
  void onChange(std::function<void(std::uint32_t pins)> listener) { listener_ = std::move(listener); }

  void reset() override;

 private:
  struct Alternate {
    AlternateOutput* output = nullptr;
    unsigned function = 0;
  };

  void resetState();
  std::uint32_t readIdr() const { return levels() & ~analog_; }
  void pullsChanged();
  // The pins' configuration changed (MODER, OTYPER, AFR): the pins that the
  // port drives are recomputed, and the listener always runs.
  void configurationChanged();
  // What the port drives may have changed: the pins hear of what did.
  void outputsChanged(bool configured);
  // Notes a pin the port starts to drive push-pull while the outside drives it.
  void checkContention(std::uint32_t pins);

  char letter_;
  const VirtualClock& clock_;
  Diagnostics& diagnostics_;
  PortPins pins_;
  std::uint32_t moder_ = 0;
  std::uint32_t otyper_ = 0;
  std::uint32_t ospeedr_ = 0;
  std::uint32_t pupdr_ = 0;
  std::uint32_t odr_ = 0;
  std::array<std::uint32_t, 2> afr_{};
  std::uint32_t outputs_ = 0;  // the pins in output mode
  std::uint32_t analog_ = 0;   // the pins in analog mode
  std::array<Alternate, 16> alternates_{};
  std::uint32_t connected_ = 0;        // the pins with a block on an alternate function
  std::uint32_t contentionNoted_ = 0;  // pins already reported, once each
  std::function<void(std::uint32_t)> listener_;
};

}  // namespace soc
