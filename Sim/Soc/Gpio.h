// A GPIO port (RM0383 chapter 8): mode, output type, speed, pull, input and
// output data, bit set/reset and alternate functions. Push-pull outputs
// drive the board; inputs read what the board presents, resolved with the
// pull (no pull reads high).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "Board.h"
#include "Peripheral.h"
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

  Gpio(board::Port port, std::uint32_t base, const VirtualClock& clock, board::Board& board,
       Diagnostics& diagnostics);

  board::Port port() const { return port_; }
  Mode mode(unsigned pin) const { return static_cast<Mode>((moder_ >> (2 * pin)) & GPIOx_MODER::MODER_Msk); }
  unsigned alternateFunction(unsigned pin) const {
    return (afr_[pin / 8] >> (4 * (pin % 8))) & GPIOx_AFR::AFR_Msk;
  }
  // The levels the pins have now, by mask: driven by the port or presented
  // by the board.
  std::uint32_t levels() const;
  bool level(unsigned pin) const { return ((levels() >> pin) & 1U) != 0; }
  // Runs after every change of the pins' configuration or output levels,
  // with the pins whose level may have changed (all of them after a change
  // of configuration).
  void onChange(std::function<void(std::uint32_t pins)> listener) { listener_ = std::move(listener); }

  void reset() override;

 private:
  void resetState();
  std::uint32_t readIdr() const { return levels() & ~analog_; }
  void pullsChanged();
  // The pins' configuration changed (MODER, OTYPER, AFR): the pins that the
  // port drives are recomputed, and the listener always runs.
  void configurationChanged();
  // The output levels or the pins driven may have changed: the board hears
  // of the pins that did change only.
  void outputsChanged(bool configured);
  // Notes a pin the port starts to drive while the board drives it too.
  void checkContention(unsigned pin);

  board::Port port_;
  const VirtualClock& clock_;
  board::Board& board_;
  std::uint32_t moder_ = 0;
  std::uint32_t otyper_ = 0;
  std::uint32_t ospeedr_ = 0;
  std::uint32_t pupdr_ = 0;
  std::uint32_t odr_ = 0;
  std::array<std::uint32_t, 2> afr_{};
  std::uint32_t pushPullOutputs_ = 0;  // the pins the port drives, by mask
  std::uint32_t outputs_ = 0;          // the pins in output mode
  std::uint32_t analog_ = 0;           // the pins in analog mode
  std::uint32_t pullDown_ = 0;         // the pins pulled down
  // What the board was last told: the pins driven, and which of them high.
  std::uint32_t driven_ = 0;
  std::uint32_t drivenHigh_ = 0;
  std::function<void(std::uint32_t)> listener_;
  Diagnostics& diagnostics_;
  std::uint32_t contentionNoted_ = 0;  // pins already reported, once each
};

}  // namespace soc
