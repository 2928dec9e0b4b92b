/*
 * Works out signal levels and passes their changes on: interrupt lines to the NVIC, waves computed
 * from the time, and port pins kept as masks.
 */
#include "Signals.h"

#include "ExceptionController.h"

namespace soc {

void IrqLine::set(bool level) {
  level_ = level;
  if (nvic_ != nullptr) nvic_->setLine(irq_, source_, level);
}

// The product needs 128 bits: one second in picoseconds times 100 MHz is 10^20. At 1 MHz with 500
// cycles per toggle, 1.2 ms gives 1200 cycles, 2 toggles, hence the starting level.
bool PinWave::levelAt(Ps time) const {
  if (!toggling() || time <= since) return levelAtSince;
  // Edges at since + k * cyclesPerToggle / clockHz seconds, k = 1, 2, ...
  const unsigned __int128 cycles = static_cast<unsigned __int128>(time - since) * clockHz / kPsPerSecond;
  const auto toggles = static_cast<std::uint64_t>(cycles / cyclesPerToggle);
  return levelAtSince != ((toggles & 1U) != 0);
}

void PortPins::setChipDrive(Mask driven, Mask high, Mask openDrain) {
  chipDriven_ = driven;
  chipHigh_ = static_cast<Mask>(high & driven);
  openDrain_ = static_cast<Mask>(openDrain & driven);
}

void PortPins::setWave(unsigned pin, const PinWave& wave) {
  const Mask mask = bit(pin);
  wave_[pin & 15U] = wave;
  waves_ = wave.toggling() ? static_cast<Mask>(waves_ | mask) : static_cast<Mask>(waves_ & ~mask);
}

// State is stored before the listener runs, so it reads the new levels. Releasing a pin held low
// still counts as a change.
void PortPins::setOutside(Mask pins, Mask driven, Mask high) {
  const Mask nextDriven = static_cast<Mask>((outsideDriven_ & ~pins) | (driven & pins));
  const Mask nextHigh = static_cast<Mask>((outsideHigh_ & ~pins) | (high & driven & pins));
  const Mask changed = static_cast<Mask>((nextDriven ^ outsideDriven_) | (nextHigh ^ outsideHigh_));
  outsideDriven_ = nextDriven;
  outsideHigh_ = nextHigh;
  if (changed != 0 && outsideListener_) outsideListener_(changed);
}

}  // namespace soc
