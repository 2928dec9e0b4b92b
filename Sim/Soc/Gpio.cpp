#include "Gpio.h"

#include "MemoryMap.h"

namespace emu {

Gpio::Gpio(board::Port port, std::uint32_t base, const VirtualClock& clock, board::Board& board,
           std::uint64_t& inputEpoch)
    : Peripheral(std::string("GPIO") + "ABCH"[static_cast<int>(port)], base, kPeripheralBlockSize),
      port_(port),
      clock_(clock),
      board_(board),
      inputEpoch_(inputEpoch) {
  boardEpochs_.fill(~std::uint64_t{0});
  resetState();
  auto& r = registers();
  auto update = [this] { changed(); };
  r.storage(0x00, "MODER", moder_, 0xFFFFFFFFU, update);
  r.storage(0x04, "OTYPER", otyper_, 0x0000FFFFU, update);
  r.storage(0x08, "OSPEEDR", ospeedr_, 0xFFFFFFFFU);
  r.storage(0x0C, "PUPDR", pupdr_, 0xFFFFFFFFU);
  r.readOnly(0x10, "IDR", [this] { return readIdr(); });
  r.storage(0x14, "ODR", odr_, 0x0000FFFFU, update);
  // Set bits win over reset bits written together (RM0383 8.4.7).
  r.define(0x18, Register{"BSRR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                            const std::uint32_t bits = value & mask;
                            odr_ = (odr_ & ~(bits >> 16)) | (bits & 0xFFFFU);
                            changed();
                          }});
  r.storage(0x20, "AFRL", afr_[0], 0xFFFFFFFFU, update);
  r.storage(0x24, "AFRH", afr_[1], 0xFFFFFFFFU, update);
}

void Gpio::reset() {
  resetState();
}

void Gpio::resetState() {
  // Reset values (RM0383 8.4): the debug pins PA13..15 and PB3, PB4 start
  // in their alternate function.
  moder_ = port_ == board::Port::A ? 0xA8000000U : port_ == board::Port::B ? 0x00000280U : 0U;
  otyper_ = 0;
  ospeedr_ = port_ == board::Port::A ? 0x0C000000U : port_ == board::Port::B ? 0x000000C0U : 0U;
  pupdr_ = port_ == board::Port::A ? 0x64000000U : port_ == board::Port::B ? 0x00000100U : 0U;
  odr_ = 0;
  afr_ = {};
  changed();
}

bool Gpio::level(unsigned pin) const {
  const bool pushPull = (otyper_ & (1U << pin)) == 0;
  if (mode(pin) == kOutput && (pushPull || (odr_ & (1U << pin)) == 0)) return (odr_ & (1U << pin)) != 0;
  switch (boardLevel(pin)) {
    case board::Level::Low:
      return false;
    case board::Level::High:
      return true;
    case board::Level::Floating:
      break;
  }
  // Pull-down reads low; pull-up and no pull read high.
  return ((pupdr_ >> (2 * pin)) & 3U) != 2U;
}

board::Level Gpio::boardLevel(unsigned pin) const {
  if (boardEpochs_[pin] != inputEpoch_) {
    boardLevels_[pin] = board_.inputLevel(board::PinId{port_, static_cast<std::uint8_t>(pin)});
    boardEpochs_[pin] = inputEpoch_;
  }
  return boardLevels_[pin];
}

std::uint32_t Gpio::readIdr() const {
  std::uint32_t value = 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    // The Schmitt trigger is off in analog mode: the bit reads 0 (RM0383 8.3.12).
    if (mode(pin) != kAnalog && level(pin)) value |= 1U << pin;
  }
  return value;
}

void Gpio::changed() {
  const board::TimeUs now = clock_.nowUs();
  for (unsigned pin = 0; pin < 16; ++pin) {
    const bool drive = mode(pin) == kOutput && (otyper_ & (1U << pin)) == 0;
    const bool high = (odr_ & (1U << pin)) != 0;
    const board::PinId id{port_, static_cast<std::uint8_t>(pin)};
    if (drive && (!driven_[pin] || drivenHigh_[pin] != high)) {
      board_.driveOutput(now, id, high);
      ++inputEpoch_;
    } else if (!drive && driven_[pin]) {
      board_.releaseOutput(now, id);
      ++inputEpoch_;
    }
    driven_[pin] = drive;
    drivenHigh_[pin] = drive && high;
  }
  if (listener_) listener_();
}

}  // namespace emu
