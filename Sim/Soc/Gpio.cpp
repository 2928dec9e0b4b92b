/*
 * Keeps one port's registers as plain words and derives from them what the port drives. Register
 * writes end in pullsChanged(), configurationChanged() or outputsChanged(), and the last of these
 * merges output data with the connected alternate outputs, compares the result with pins_ and
 * passes on what differs. Reads of IDR go the other way: levels() takes the resolved levels from
 * pins_ and works out toggling pins at the clock's present time. configurationChanged() must
 * rebuild outputs_ before outputsChanged() reads it.
 */
#include "Gpio.h"

#include <cstddef>
#include <string>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

Gpio::Gpio(char letter, std::uint32_t base, const VirtualClock& clock, Diagnostics& diagnostics)
    : Peripheral(std::string("GPIO") + letter, base, kPeripheralBlockSize),
      letter_(letter),
      clock_(clock),
      diagnostics_(diagnostics) {
  // Runs while connected_ is 0 and listener_ is empty, so it only fills the registers and pins_.
  resetState();
  auto& r = registers();
  auto configured = [this] { configurationChanged(); };
  r.storage(offsetof(GPIO_TypeDef, MODER), "MODER", moder_, GPIOx_MODER::WRITABLE_Msk, configured);
  r.storage(offsetof(GPIO_TypeDef, OTYPER), "OTYPER", otyper_, GPIOx_OTYPER::WRITABLE_Msk, configured);
  // The speed enters no calculation of levels, so a write needs no follow-up.
  r.storage(offsetof(GPIO_TypeDef, OSPEEDR), "OSPEEDR", ospeedr_, GPIOx_OSPEEDR::WRITABLE_Msk);
  r.storage(offsetof(GPIO_TypeDef, PUPDR), "PUPDR", pupdr_, GPIOx_PUPDR::WRITABLE_Msk,
            [this] { pullsChanged(); });
  r.readOnly(offsetof(GPIO_TypeDef, IDR), "IDR", [this] { return readIdr(); });
  r.storage(offsetof(GPIO_TypeDef, ODR), "ODR", odr_, GPIOx_ODR::WRITABLE_Msk,
            [this] { outputsChanged(false); });
  // Set bits win over reset bits written together (RM0383 8.4.7).
  r.define(offsetof(GPIO_TypeDef, BSRR),
           Register{"BSRR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                      // The mask drops bytes the access did not cover. Writing 0x00010001 first
                      // clears ODR bit 0 through the upper half, then ORs it back in from the
                      // lower half, so it ends as 1.
                      const std::uint32_t bits = value & mask;
                      odr_ = (odr_ & ~(bits >> GPIOx_BSRR::BR_Pos)) | (bits & GPIOx_BSRR::BS_Msk);
                      outputsChanged(false);
                    }});
  r.storage(offsetof(GPIO_TypeDef, AFR[0]), "AFRL", afr_[0], GPIOx_AFR::WRITABLE_Msk, configured);
  r.storage(offsetof(GPIO_TypeDef, AFR[1]), "AFRH", afr_[1], GPIOx_AFR::WRITABLE_Msk, configured);
  // What the outside drives changes the levels the port reads.
  pins_.onOutsideChange([this](PortPins::Mask pins) {
    if (listener_) listener_(pins);
  });
}

// Each pin has one slot, so a second call for a pin replaces its output. The port keeps a pointer
// to `output` and hands it a callback holding `this`, so both objects must stay alive while either
// is used. A pin above 15 makes at() throw before anything is stored.
void Gpio::connectAlternate(unsigned pin, unsigned function, AlternateOutput& output) {
  alternates_.at(pin) = Alternate{&output, function};
  connected_ |= 1U << pin;
  output.onChange([this] { outputsChanged(false); });
  // Takes effect at once if MODER and AFR already select this function.
  outputsChanged(false);
}

void Gpio::reset() {
  resetState();
}

// Registers return to their reset values, while the wiring (alternates_, connected_, listener_)
// and the pins already reported stay as they are.
void Gpio::resetState() {
  const bool a = letter_ == 'A';
  const bool b = letter_ == 'B';
  moder_ = a ? GPIOx_MODER::GPIOA_RESET_VALUE : b ? GPIOx_MODER::GPIOB_RESET_VALUE : 0U;
  otyper_ = 0;
  ospeedr_ = a ? GPIOx_OSPEEDR::GPIOA_RESET_VALUE : b ? GPIOx_OSPEEDR::GPIOB_RESET_VALUE : 0U;
  pupdr_ = a ? GPIOx_PUPDR::GPIOA_RESET_VALUE : b ? GPIOx_PUPDR::GPIOB_RESET_VALUE : 0U;
  odr_ = 0;
  afr_ = {};
  // The pulls go first, so that the listener run by configurationChanged() already sees the reset
  // pulls.
  pullsChanged();
  configurationChanged();
}

void Gpio::pullsChanged() {
  PortPins::Mask up = 0;
  PortPins::Mask down = 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    // Two bits per pin: with pupdr_ at 0x64000000, pin 13 gives code 1 and pin 14 gives code 2. A
    // code that matches neither pull leaves the pin out of both masks.
    const std::uint32_t code = (pupdr_ >> (2 * pin)) & GPIOx_PUPDR::PUPDR_Msk;
    if (code == GPIOx_PUPDR::PULL_DOWN) down = static_cast<PortPins::Mask>(down | (1U << pin));
    if (code == GPIOx_PUPDR::PULL_UP) up = static_cast<PortPins::Mask>(up | (1U << pin));
  }
  pins_.setPulls(up, down);
}

std::uint32_t Gpio::levels() const {
  // Driven pins have the port's level; the others what the outside drives,
  // or where it drives nothing the pull's: pull-down reads low, pull-up and
  // no pull read high. In analog mode the Schmitt trigger is off and IDR
  // reads 0 (RM0383 8.3.12): readIdr() masks those pins.
  std::uint32_t levels = pins_.levels();
  // Clearing the lowest set bit on each round visits just the toggling pins.
  for (std::uint32_t waves = pins_.waves(); waves != 0; waves &= waves - 1) {
    const auto pin = static_cast<unsigned>(__builtin_ctz(waves));
    const std::uint32_t bit = 1U << pin;
    levels = pins_.wave(pin).levelAt(clock_.now()) ? (levels | bit) : (levels & ~bit);
  }
  return levels;
}

void Gpio::configurationChanged() {
  outputs_ = 0;
  analog_ = 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    if (mode(pin) == kOutput) outputs_ |= 1U << pin;
    if (mode(pin) == kAnalog) analog_ |= 1U << pin;
  }
  // Passing true runs the listener even when the drive is the same: a pin going from input to
  // analog is undriven in both modes, yet IDR reads it differently.
  outputsChanged(true);
}

void Gpio::checkContention(std::uint32_t pins) {
  // Pins already noted are dropped first. A port reset does not clear contentionNoted_, so
  // firmware that configures the pin again gets no second note.
  for (pins &= ~contentionNoted_; pins != 0; pins &= pins - 1) {
    const auto pin = static_cast<unsigned>(__builtin_ctz(pins));
    contentionNoted_ |= 1U << pin;
    std::string outside = pins_.outsideDescription(pin);
    if (outside.empty()) outside = "the outside drives that line";
    diagnostics_.note(std::string("P") + letter_ + std::to_string(pin) + " is a push-pull output but " +
                      outside + " too: the two drivers short each other");
  }
}

void Gpio::outputsChanged(bool configured) {
  // Outputs: push-pull drives both levels, open drain only low.
  std::uint32_t driven = (outputs_ & ~otyper_) | (outputs_ & otyper_ & ~odr_);
  // With outputs_ 0b11, otyper_ 0b10 and odr_ 0b11, pin 0 is driven high and pin 1, open drain at
  // 1, is released: driven and high are both 0b01.
  std::uint32_t high = odr_ & outputs_ & ~otyper_;
  const std::uint32_t openDrain = outputs_ & otyper_;
  // Alternate functions: the pins whose selected block drives them.
  std::uint32_t waves = 0;
  for (std::uint32_t connected = connected_; connected != 0; connected &= connected - 1) {
    const auto pin = static_cast<unsigned>(__builtin_ctz(connected));
    const Alternate& alternate = alternates_[pin];
    // connected_ is archived but alternates_ is not, so a set bit alone does not prove that an
    // output is there.
    if (alternate.output == nullptr || !alternate.output->driving() || mode(pin) != kAlternate ||
        alternateFunction(pin) != alternate.function)
      continue;
    const PinWave& wave = alternate.output->wave();
    driven |= 1U << pin;
    if (wave.levelAtSince) high |= 1U << pin;
    if (wave.toggling()) waves |= 1U << pin;
  }
  const std::uint32_t pushPull = driven & ~openDrain;
  // XOR with the previous drive marks pins that start or stop being driven; only those that start
  // can be newly in contention.
  const std::uint32_t changedDrive = driven ^ pins_.chipDriven();
  const std::uint32_t startsPushPull = pushPull & changedDrive & pins_.outsideDriven();
  std::uint32_t changed =
      changedDrive | ((high ^ pins_.chipHigh()) & driven) | ((openDrain ^ pins_.openDrain()) & driven);
  // A wave that starts, stops or changes.
  for (std::uint32_t candidates = waves | pins_.waves(); candidates != 0; candidates &= candidates - 1) {
    const auto pin = static_cast<unsigned>(__builtin_ctz(candidates));
    const std::uint32_t bit = 1U << pin;
    // Pins that toggled before are candidates too, so a wave that has ended is replaced by the
    // empty PinWave.
    const PinWave next = (waves & bit) != 0 ? alternates_[pin].output->wave() : PinWave{};
    if (next != pins_.wave(pin)) {
      pins_.setWave(pin, next);
      changed |= bit;
    }
  }
  if (startsPushPull != 0) checkContention(startsPushPull);
  if (changed != 0) {
    // pins_ gets the new waves and all three masks before notifyChip() announces them.
    pins_.setChipDrive(static_cast<PortPins::Mask>(driven), static_cast<PortPins::Mask>(high),
                       static_cast<PortPins::Mask>(openDrain));
    pins_.notifyChip(static_cast<PortPins::Mask>(changed));
  }
  if ((configured || changed != 0) && listener_) listener_(configured ? 0xFFFFU : changed);
}

// Pointers and callbacks are not saved, so the port must be wired up again by its owner. outputs_
// and analog_ are saved with the registers they derive from, so nothing is recomputed here.
void Gpio::archive(state::Archive& archive) {
  archive(pins_, moder_, otyper_, ospeedr_, pupdr_, odr_, afr_, outputs_, analog_, connected_,
          contentionNoted_);
}

}  // namespace soc
