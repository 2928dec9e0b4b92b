/*
 * Carries out the library's GPIO calls on the port registers and links the pins to the simulated
 * board. init sets up pins and their EXTI lines, and write changes the output register; both then
 * use reportLevel, which tells the board only about changes. read goes the other way and fetches
 * levels from the board into IDR. The calls fault on wrong use, such as a port without its clock
 * or a pin in the wrong mode. Ports go by an index into parallel tables, in which H is 5.
 */
#include "Gpio.h"

#include "Chip.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

namespace vchip {

using namespace bits;

namespace {

GPIO_TypeDef* const kPortBlocks[] = {GPIOA, GPIOB, GPIOC, GPIOD, GPIOE, GPIOH};
constexpr char kPortLetters[] = {'A', 'B', 'C', 'D', 'E', 'H'};
constexpr std::uint32_t kClockBits[] = {1U << 0, 1U << 1, 1U << 2, 1U << 3, 1U << 4, 1U << 7};  // RCC_AHB1ENR

// MODER values (RM0383 8.4.1).
constexpr std::uint32_t kInput = 0, kOutput = 1, kAlternate = 2, kAnalog = 3;
// Indexed by the MODER value, so the order must follow the constants above.
constexpr const char* kModeNames[] = {"an input", "an output", "an alternate function", "an analog input"};

// The mode word of GPIO_InitTypeDef (the header's encoding).
constexpr std::uint32_t kModeMask = 0x3U;
constexpr std::uint32_t kOutputTypeBit = 0x10U;
constexpr std::uint32_t kExtiMode = 0x10000000U;
constexpr std::uint32_t kExtiInterrupt = 0x00010000U;
constexpr std::uint32_t kExtiEvent = 0x00020000U;
constexpr std::uint32_t kExtiRising = 0x00100000U;
constexpr std::uint32_t kExtiFalling = 0x00200000U;

bool isMode(std::uint32_t mode) {
  switch (mode) {
    case GPIO_MODE_INPUT:
    case GPIO_MODE_OUTPUT_PP:
    case GPIO_MODE_OUTPUT_OD:
    case GPIO_MODE_AF_PP:
    case GPIO_MODE_AF_OD:
    case GPIO_MODE_ANALOG:
    case GPIO_MODE_IT_RISING:
    case GPIO_MODE_IT_FALLING:
    case GPIO_MODE_IT_RISING_FALLING:
    case GPIO_MODE_EVT_RISING:
    case GPIO_MODE_EVT_FALLING:
    case GPIO_MODE_EVT_RISING_FALLING:
      return true;
    default:
      return false;
  }
}

// Reads a pin's two-bit field, as in MODER, OSPEEDR and PUPDR: pin 5 is at bits 10 and 11.
std::uint32_t field2(std::uint32_t reg, int pin) {
  return (reg >> (2 * pin)) & 0x3U;
}
// The value must be 0 to 3; a larger one would spill into the next pin's field.
std::uint32_t with2(std::uint32_t reg, int pin, std::uint32_t value) {
  return (reg & ~(0x3U << (2 * pin))) | (value << (2 * pin));
}

std::string pinName(int index, int pin) {
  return std::string("P") + kPortLetters[index] + std::to_string(pin);
}

}  // namespace

Gpio::Gpio(Chip& chip) : chip_(chip) {
  // Nothing is driven at the start, so the first level a pin drives counts as a change and reaches
  // the board.
  for (auto& port : reported_) port.fill(kReleased);
  GPIOA->MODER = GPIO_RESET::MODER_A;
  GPIOA->OSPEEDR = GPIO_RESET::OSPEEDR_A;
  GPIOA->PUPDR = GPIO_RESET::PUPDR_A;
  GPIOB->MODER = GPIO_RESET::MODER_B;
  GPIOB->OSPEEDR = GPIO_RESET::OSPEEDR_B;
  GPIOB->PUPDR = GPIO_RESET::PUPDR_B;
}

int Gpio::portIndex(const GPIO_TypeDef* port) const {
  for (int i = 0; i < kPorts; ++i) {
    if (kPortBlocks[i] == port) return i;
  }
  return -1;
}

// Only ports A, B, C and H are connected to the board. Pins of D and E work in the registers
// alone.
bool Gpio::onBoard(int index) {
  return index <= 2 || index == 5;
}

// The entries for D and E only fill the table, so callers check onBoard first; otherwise such a
// pin would act on port A.
board::PinId Gpio::pinId(int index, int pin) {
  static constexpr board::Port kBoardPorts[] = {board::Port::A, board::Port::B, board::Port::C,
                                                board::Port::A, board::Port::A, board::Port::H};
  return board::PinId{kBoardPorts[index], static_cast<std::uint8_t>(pin)};
}

void Gpio::requireClock(int index, const char* action) {
  if (!Rcc::ahb1Enabled(kClockBits[index])) {
    chip_.fault(std::string(action) + " port " + kPortLetters[index] +
                " while its clock is off (RCC_AHB1ENR.GPIO" + kPortLetters[index] + "EN)");
  }
}

// Tells the board what a pin drives now: its output level when it is a
// push-pull output or an open-drain output driving low, nothing otherwise.
void Gpio::reportLevel(int index, int pin) {
  if (!onBoard(index)) return;
  GPIO_TypeDef* const block = kPortBlocks[index];
  std::int8_t level = kReleased;
  if (field2(block->MODER, pin) == kOutput) {
    const bool high = ((block->ODR >> pin) & 1U) != 0;
    const bool openDrain = ((block->OTYPER >> pin) & 1U) != 0;
    // An open-drain output set high lets go of the line, so it counts as released, not as high.
    if (!(openDrain && high)) level = high ? kHigh : kLow;
  }
  std::int8_t& last = reported_[index][pin];
  // Repeated writes of the same level stop here, so the board sees only real changes.
  if (last == level) return;
  last = level;
  if (level == kReleased) {
    chip_.board().releaseOutput(chip_.now(), pinId(index, pin));
  } else {
    chip_.board().driveOutput(chip_.now(), pinId(index, pin), level == kHigh);
  }
}

// Checks the arguments before changing a register. Pull, speed and alternate function are checked
// only in the modes that use them, so unused fields may hold leftovers.
void Gpio::init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init) {
  const int index = portIndex(port);
  if (index < 0) chip_.fault(addressText(port) + " is not a GPIO port");
  if (init == nullptr) chip_.fault("GPIO_Init is null");
  if ((init->Pin & 0xFFFFU) == 0 || init->Pin > 0xFFFFU) {
    chip_.fault("Pin " + hex(init->Pin) + " is not a mask of GPIO_PIN_x");
  }
  if (!isMode(init->Mode)) chip_.fault(notOneOf("Mode", init->Mode, "GPIO_MODE_x"));
  // The low two bits of the mode word are the MODER value. An interrupt on a rising edge,
  // 0x10110000, has 0 there, so the pin becomes an input.
  const std::uint32_t moder = init->Mode & kModeMask;
  if (moder != kAnalog && init->Pull > GPIO_PULLDOWN) {
    chip_.fault(notOneOf("Pull", init->Pull, "GPIO_NOPULL, GPIO_PULLUP, GPIO_PULLDOWN"));
  }
  if ((moder == kOutput || moder == kAlternate) && init->Speed > GPIO_SPEED_FREQ_VERY_HIGH) {
    chip_.fault(notOneOf("Speed", init->Speed, "GPIO_SPEED_FREQ_x"));
  }
  if (moder == kAlternate && init->Alternate > 15U)
    chip_.fault(outOfRange("Alternate", init->Alternate, 0, 15));
  requireClock(index, "HAL_GPIO_Init on");

  for (int pin = 0; pin < 16; ++pin) {
    if ((init->Pin & (1U << pin)) == 0) continue;
    if (moder == kOutput || moder == kAlternate) {
      port->OSPEEDR = with2(port->OSPEEDR, pin, init->Speed);
      const std::uint32_t openDrain = (init->Mode & kOutputTypeBit) != 0 ? 1U : 0U;
      port->OTYPER = (port->OTYPER & ~(1U << pin)) | (openDrain << pin);
    }
    if (moder != kAnalog) port->PUPDR = with2(port->PUPDR, pin, init->Pull);
    if (moder == kAlternate) {
      volatile std::uint32_t& afr = port->AFR[pin >> 3];
      // Four bits per pin, eight pins per register: pin 9 is in AFR[1] at shift 4.
      const int shift = 4 * (pin & 7);
      afr = (afr & ~(0xFU << shift)) | (init->Alternate << shift);
    }
    // The mode changes after speed, type, pull and alternate function, so the pin enters it with
    // its settings complete.
    port->MODER = with2(port->MODER, pin, moder);
    configured_[index] = static_cast<std::uint16_t>(configured_[index] | (1U << pin));

    // Interrupt and event pins: line `pin` from this port (RM0383 7.2.3, 10.3).
    if ((init->Mode & kExtiMode) != 0) {
      RCC->APB2ENR |= RCC_APB2ENR::SYSCFGEN;
      volatile std::uint32_t& exticr = SYSCFG->EXTICR[pin >> 2];
      const int shift = 4 * (pin & 3);
      // Selects the port for this line, four lines to a register: pin 13 of port C puts 2 into
      // EXTICR[3] at shift 4. Port H is coded 7, not its index 5.
      exticr = (exticr & ~(0xFU << shift)) | (static_cast<std::uint32_t>(index == 5 ? 7 : index) << shift);
      const std::uint32_t line = 1U << pin;
      // Sets or clears the line's bit, so setting a pin up again for the falling edge alone also
      // removes its earlier rising edge.
      const auto apply = [line](volatile std::uint32_t& reg, bool set) {
        reg = set ? (reg | line) : (reg & ~line);
      };
      apply(EXTI->IMR, (init->Mode & kExtiInterrupt) != 0);
      apply(EXTI->EMR, (init->Mode & kExtiEvent) != 0);
      apply(EXTI->RTSR, (init->Mode & kExtiRising) != 0);
      apply(EXTI->FTSR, (init->Mode & kExtiFalling) != 0);
    }
    // Needed on a change to input as well: a pin that was driving is then released on the board.
    reportLevel(index, pin);
  }
  chip_.syncPeripherals();
}

void Gpio::write(GPIO_TypeDef* port, std::uint16_t pins, GPIO_PinState state) {
  const int index = portIndex(port);
  if (index < 0) chip_.fault(addressText(port) + " is not a GPIO port");
  if (pins == 0) chip_.fault("no pin given (GPIO_Pin 0)");
  requireClock(index, "a write to");
  // A pin still in its reset state may have its level preset before it
  // becomes an output; one set up as anything else is no output to write.
  for (std::uint32_t rest = pins & configured_[index]; rest != 0; rest &= rest - 1U) {
    const int pin = __builtin_ctz(rest);
    const std::uint32_t mode = field2(port->MODER, pin);
    if (mode != kOutput)
      chip_.fault("a write to " + pinName(index, pin) + ", which is set up as " + kModeNames[mode] +
                  ", not as an output");
  }
  // The set/reset register acts on the output data register (RM0383 8.4.7).
  if (state != GPIO_PIN_RESET) {
    port->ODR |= pins;
  } else {
    port->ODR &= ~static_cast<std::uint32_t>(pins);
  }
  // A pin that is not yet an output reports nothing here; its preset level goes out when init
  // makes it one.
  for (std::uint32_t rest = pins; rest != 0; rest &= rest - 1U) reportLevel(index, __builtin_ctz(rest));
}

// Refreshes the requested bits of IDR and leaves the others. With several pins the result is set
// if at least one is high. Unlike write, it also checks pins that were never set up.
GPIO_PinState Gpio::read(GPIO_TypeDef* port, std::uint16_t pins) {
  const int index = portIndex(port);
  if (index < 0) chip_.fault(addressText(port) + " is not a GPIO port");
  if (pins == 0) chip_.fault("no pin given (GPIO_Pin 0)");
  requireClock(index, "a read of");
  std::uint32_t idr = port->IDR;
  for (std::uint32_t rest = pins; rest != 0; rest &= rest - 1U) {
    const int pin = __builtin_ctz(rest);
    const std::uint32_t mode = field2(port->MODER, pin);
    if (mode != kInput)
      chip_.fault("a read of " + pinName(index, pin) + ", which is " + kModeNames[mode] + ", not an input");
    const board::Level level =
        onBoard(index) ? chip_.board().inputLevel(pinId(index, pin)) : board::Level::Floating;
    // A floating pin reads as its pull makes it; with no pull it reads high.
    const bool high = level == board::Level::High ||
                      (level == board::Level::Floating && field2(port->PUPDR, pin) != GPIO_PULLDOWN);
    idr = high ? (idr | (1U << pin)) : (idr & ~(1U << pin));
  }
  port->IDR = idr;
  return (idr & pins) != 0 ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

// Tells whether a pin is routed to the given alternate function. Only ports A, B and C are known
// here; other ports, or a port with its clock off, give false and no fault.
bool Gpio::isAlternate(GPIO_TypeDef* port, int pin, std::uint32_t af) {
  const int index = port == GPIOA ? 0 : port == GPIOB ? 1 : port == GPIOC ? 2 : -1;
  if (index < 0 || !Rcc::ahb1Enabled(kClockBits[index])) return false;
  return field2(port->MODER, pin) == kAlternate && ((port->AFR[pin >> 3] >> (4 * (pin & 7))) & 0xFU) == af;
}

// EXTI lines 0-4 have their own interrupts, 5-9 and 10-15 share one each.
bool Gpio::irqAsserted(int irqn) const {
  std::uint32_t lines = 0;
  if (irqn >= EXTI0_IRQn && irqn <= EXTI4_IRQn) {
    lines = 1U << (irqn - EXTI0_IRQn);
  } else if (irqn == EXTI9_5_IRQn) {
    // Bits 5 to 9; the mask below covers bits 10 to 15.
    lines = 0x03E0U;
  } else if (irqn == EXTI15_10_IRQn) {
    lines = 0xFC00U;
  } else {
    return false;
  }
  // A pending line counts only if it is unmasked in IMR, so a line set up for events alone raises
  // no interrupt.
  return (EXTI->PR & EXTI->IMR & lines) != 0;
}

}  // namespace vchip
