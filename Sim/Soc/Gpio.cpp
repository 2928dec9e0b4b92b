#include "Gpio.h"

#include <cstddef>

#include "MemoryMap.h"
#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

Gpio::Gpio(board::Port port, std::uint32_t base, const VirtualClock& clock, board::Board& board,
           Diagnostics& diagnostics)
    : Peripheral(std::string("GPIO") + "ABCH"[static_cast<int>(port)], base, kPeripheralBlockSize),
      port_(port),
      clock_(clock),
      board_(board),
      diagnostics_(diagnostics) {
  resetState();
  auto& r = registers();
  auto configured = [this] { configurationChanged(); };
  r.storage(offsetof(GPIO_TypeDef, MODER), "MODER", moder_, GPIOx_MODER::WRITABLE_Msk, configured);
  r.storage(offsetof(GPIO_TypeDef, OTYPER), "OTYPER", otyper_, GPIOx_OTYPER::WRITABLE_Msk, configured);
  r.storage(offsetof(GPIO_TypeDef, OSPEEDR), "OSPEEDR", ospeedr_, GPIOx_OSPEEDR::WRITABLE_Msk);
  r.storage(offsetof(GPIO_TypeDef, PUPDR), "PUPDR", pupdr_, GPIOx_PUPDR::WRITABLE_Msk,
            [this] { pullsChanged(); });
  r.readOnly(offsetof(GPIO_TypeDef, IDR), "IDR", [this] { return readIdr(); });
  r.storage(offsetof(GPIO_TypeDef, ODR), "ODR", odr_, GPIOx_ODR::WRITABLE_Msk,
            [this] { outputsChanged(false); });
  // Set bits win over reset bits written together (RM0383 8.4.7).
  r.define(offsetof(GPIO_TypeDef, BSRR),
           Register{"BSRR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                      const std::uint32_t bits = value & mask;
                      odr_ = (odr_ & ~(bits >> GPIOx_BSRR::BR_Pos)) | (bits & GPIOx_BSRR::BS_Msk);
                      outputsChanged(false);
                    }});
  r.storage(offsetof(GPIO_TypeDef, AFR[0]), "AFRL", afr_[0], GPIOx_AFR::WRITABLE_Msk, configured);
  r.storage(offsetof(GPIO_TypeDef, AFR[1]), "AFRH", afr_[1], GPIOx_AFR::WRITABLE_Msk, configured);
}

void Gpio::reset() {
  resetState();
}

void Gpio::resetState() {
  const bool a = port_ == board::Port::A;
  const bool b = port_ == board::Port::B;
  moder_ = a ? GPIOx_MODER::GPIOA_RESET_VALUE : b ? GPIOx_MODER::GPIOB_RESET_VALUE : 0U;
  otyper_ = 0;
  ospeedr_ = a ? GPIOx_OSPEEDR::GPIOA_RESET_VALUE : b ? GPIOx_OSPEEDR::GPIOB_RESET_VALUE : 0U;
  pupdr_ = a ? GPIOx_PUPDR::GPIOA_RESET_VALUE : b ? GPIOx_PUPDR::GPIOB_RESET_VALUE : 0U;
  odr_ = 0;
  afr_ = {};
  pullsChanged();
  configurationChanged();
}

void Gpio::pullsChanged() {
  pullDown_ = 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    if (((pupdr_ >> (2 * pin)) & GPIOx_PUPDR::PUPDR_Msk) == GPIOx_PUPDR::PULL_DOWN) pullDown_ |= 1U << pin;
  }
}

std::uint32_t Gpio::levels() const {
  // Outputs have their own level where they drive it (push-pull, or open
  // drain driving low). The other pins have what the board presents, and
  // where it presents nothing the pull decides: pull-down reads low, pull-up
  // and no pull read high. In analog mode the Schmitt trigger is off and IDR
  // reads 0 (RM0383 8.3.12): readIdr() masks those pins.
  const std::uint32_t drivingLevel = pushPullOutputs_ | (outputs_ & ~odr_);
  const board::PortInputs board = board_.portInputs(port_);
  const std::uint32_t presented = board.high | (~board.driven & ~pullDown_);
  return ((odr_ & drivingLevel) | (presented & ~drivingLevel)) & 0xFFFFU;
}

void Gpio::configurationChanged() {
  outputs_ = 0;
  analog_ = 0;
  for (unsigned pin = 0; pin < 16; ++pin) {
    if (mode(pin) == kOutput) outputs_ |= 1U << pin;
    if (mode(pin) == kAnalog) analog_ |= 1U << pin;
  }
  pushPullOutputs_ = outputs_ & ~otyper_;
  outputsChanged(true);
}

void Gpio::checkContention(unsigned pin) {
  const board::PinId id{port_, static_cast<std::uint8_t>(pin)};
  const auto net = board::netAt(id);
  if (!net || board_.inputLevel(id) == board::Level::Floating || (contentionNoted_ & (1U << pin)) != 0)
    return;
  contentionNoted_ |= 1U << pin;
  diagnostics_.note(std::string("P") + "ABCH"[static_cast<int>(port_)] + std::to_string(pin) +
                    " is a push-pull output but the board drives that line (" +
                    std::string(board::netName(*net)) + ") too: the two drivers short each other");
}

void Gpio::outputsChanged(bool configured) {
  bool notify = configured;
  const std::uint32_t drive = pushPullOutputs_;
  const std::uint32_t high = odr_ & drive;
  const std::uint32_t changed = (drive ^ driven_) | (high ^ drivenHigh_);
  std::uint32_t pins = changed;
  if (pins != 0) {
    const board::TimeUs now = clock_.nowUs();
    for (; pins != 0; pins &= pins - 1) {
      const auto pin = static_cast<unsigned>(__builtin_ctz(pins));
      const board::PinId id{port_, static_cast<std::uint8_t>(pin)};
      if ((drive & ~driven_ & (1U << pin)) != 0) checkContention(pin);
      if ((drive & (1U << pin)) != 0) {
        board_.driveOutput(now, id, (high & (1U << pin)) != 0);
      } else {
        board_.releaseOutput(now, id);
      }
    }
    driven_ = drive;
    drivenHigh_ = high;
    notify = true;
  }
  if (notify && listener_) listener_(configured ? 0xFFFFU : changed);
}

void Gpio::archive(state::Archive& archive) {
  archive(moder_, otyper_, ospeedr_, pupdr_, odr_, afr_, pushPullOutputs_, outputs_, analog_, pullDown_,
          driven_, drivenHigh_, contentionNoted_);
}

}  // namespace soc
