/*
 * Assembles the chip: it builds the blocks, wires their clock gates, resets, interrupts and pins,
 * and attaches them to the bus. After that, control arrives through callbacks. A GPIO change may
 * sample the EXTI lines, and an RCC change passes the new rates on. Time moves through nextEvent()
 * and advanceTo(), which treat the devices in timed_ as one event queue. The port codes 0, 1, 2
 * and 7 for A, B, C and H link the GPIO callbacks, port() and the SYSCFG line routing, and must
 * agree in all three.
 */
#include "Stm32f411.h"

#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

namespace {

// RCC enable and reset bits (RM0383 6.3.10 .. 6.3.14).
constexpr std::uint32_t bit(unsigned n) {
  return 1U << n;
}
// TIM1's and TIM11's SR flags by interrupt line (RM0383 table 37).
constexpr std::uint32_t kUif = TIMx_SR::UIF;
// CC1IF is bit 1, so 0x2 * 0xF = 0x1E covers the four adjacent flags, bits 1 to 4.
constexpr std::uint32_t kCcFlags = TIMx_SR::CC1IF * 0xFU;  // CC1IF .. CC4IF
constexpr std::uint32_t kComif = TIMx_SR::COMIF;
constexpr std::uint32_t kTif = TIMx_SR::TIF;
constexpr std::uint32_t kBif = TIMx_SR::BIF;
constexpr unsigned kAdc1DmaChannel = 0;  // DMA2 stream 0, channel 0 (RM0383 table 28)
constexpr unsigned kTim1Ch1Pin = 8;      // PA8: TIM1_CH1 on AF1 (datasheet table 9)

}  // namespace

const std::uint32_t Stm32f411::kGpioPortsBase = GPIOA_BASE;
// The range runs from the start of port A to the end of port H, so it also spans the addresses of
// ports that have no model.
const std::uint32_t Stm32f411::kGpioPortsSize = GPIOH_BASE + kPeripheralBlockSize - GPIOA_BASE;

// pwr_ and flash_ need answers from rcc_, which is itself constructed from both. The lambdas break
// that circle by looking rcc_ up when called, so they must not run before rcc_ exists.
Stm32f411::Stm32f411(VirtualClock& clock, MemoryPort& memory, Diagnostics& diagnostics, bool lseFault)
    : clock_(clock),
      pwr_(diagnostics, [this] { return rcc_.pllOn(); }),
      flash_([this] { rcc_.checkFlashLatency(); }),
      rcc_(pwr_, flash_, diagnostics, lseFault),
      sysTick_(clock, exceptions_, rcc_.hclk()),
      scs_(exceptions_, sysTick_, diagnostics),
      gpioA_('A', GPIOA_BASE, clock, diagnostics),
      gpioB_('B', GPIOB_BASE, clock, diagnostics),
      gpioC_('C', GPIOC_BASE, clock, diagnostics),
      gpioH_('H', GPIOH_BASE, clock, diagnostics),
      exti_(exceptions_,
            [this](std::uint32_t lines) {
              std::uint32_t levels = 0;
              for (unsigned code : {0U, 1U, 2U, 7U}) {
                if (const std::uint32_t fed = syscfg_.linesFrom(code) & lines)
                  levels |= port(code)->levels() & fed;
              }
              return levels;
            }),
      tim1_("TIM1", TIM1_BASE, Timer::Kind::Advanced, clock, rcc_.apb2TimerClock(),
            {kUif, kBif, kTif | kComif, kCcFlags}),
      tim11_("TIM11", TIM11_BASE, Timer::Kind::OneChannel, clock, rcc_.apb2TimerClock(),
             {kUif | TIMx_SR::CC1IF}),
      dma2_("DMA2", DMA2_BASE, memory, diagnostics,
            [this](std::uint32_t address, unsigned size) { return dmaRead(address, size); }),
      adc_(clock, analogInputs_, rcc_.pclk2(), [this] { return dma2_.request(kAdc1DmaChannel); }),
      rtc_(clock, pwr_, diagnostics, rcc_.rtcClock()),
      usart2_("USART2", USART2_BASE),
      i2c1_("I2C1", I2C1_BASE) {
  struct Wiring {
    Peripheral& peripheral;
    Bus bus;
    unsigned bit;
    const char* enable;
  };
  const Wiring wiring[] = {
      {gpioA_, Bus::AHB1, RCC_AHB1ENR::GPIOAEN_Pos, "RCC AHB1ENR.GPIOAEN"},
      {gpioB_, Bus::AHB1, RCC_AHB1ENR::GPIOBEN_Pos, "RCC AHB1ENR.GPIOBEN"},
      {gpioC_, Bus::AHB1, RCC_AHB1ENR::GPIOCEN_Pos, "RCC AHB1ENR.GPIOCEN"},
      {gpioH_, Bus::AHB1, RCC_AHB1ENR::GPIOHEN_Pos, "RCC AHB1ENR.GPIOHEN"},
      {dma2_, Bus::AHB1, RCC_AHB1ENR::DMA2EN_Pos, "RCC AHB1ENR.DMA2EN"},
      {usart2_, Bus::APB1, RCC_APB1ENR::USART2EN_Pos, "RCC APB1ENR.USART2EN"},
      {i2c1_, Bus::APB1, RCC_APB1ENR::I2C1EN_Pos, "RCC APB1ENR.I2C1EN"},
      {pwr_, Bus::APB1, RCC_APB1ENR::PWREN_Pos, "RCC APB1ENR.PWREN"},
      {tim1_, Bus::APB2, RCC_APB2ENR::TIM1EN_Pos, "RCC APB2ENR.TIM1EN"},
      {adc_, Bus::APB2, RCC_APB2ENR::ADC1EN_Pos, "RCC APB2ENR.ADC1EN"},
      {syscfg_, Bus::APB2, RCC_APB2ENR::SYSCFGEN_Pos, "RCC APB2ENR.SYSCFGEN"},
      {tim11_, Bus::APB2, RCC_APB2ENR::TIM11EN_Pos, "RCC APB2ENR.TIM11EN"},
  };
  // One bit position serves both registers, since the RCC's enable and reset registers place a
  // peripheral at the same bit. A block left out of the table gets neither a gate nor a reset line
  // here.
  for (const Wiring& w : wiring) {
    w.peripheral.setClockGate(rcc_.enableRegister(w.bus), bit(w.bit), w.enable);
    rcc_.addResetLine(w.bus, bit(w.bit), w.peripheral);
  }
  // Interrupt outputs to the NVIC's inputs (RM0383 table 37); TIM1's
  // trigger/commutation line and TIM11's share one.
  tim1_.irqLine(0).connect(exceptions_, TIM1_UP_TIM10_IRQn);
  // The index follows the order of the flag groups passed to tim1_'s constructor: update, break,
  // trigger with commutation, capture/compare. Reordering one list means reordering the other.
  tim1_.irqLine(1).connect(exceptions_, TIM1_BRK_TIM9_IRQn);
  tim1_.irqLine(2).connect(exceptions_, TIM1_TRG_COM_TIM11_IRQn, 0);
  tim1_.irqLine(3).connect(exceptions_, TIM1_CC_IRQn);
  // Source 1 keeps TIM11's level apart from TIM1's source 0 on the shared interrupt number.
  tim11_.irqLine(0).connect(exceptions_, TIM1_TRG_COM_TIM11_IRQn, 1);
  dma2_.irqLine().connect(exceptions_, DMA2_Stream0_IRQn);
  adc_.irqLine().connect(exceptions_, ADC_IRQn);
  usart2_.irqLine().connect(exceptions_, USART2_IRQn);
  // Timer outputs on the pins' alternate functions.
  gpioA_.connectAlternate(kTim1Ch1Pin, GPIOx_AFR::AF1_TIM1_TIM2, tim1_.channel1());
  // The RTC belongs to the backup domain, so it has no bus reset line in the table and is reset
  // from here instead.
  rcc_.onBackupDomainReset([this] { rtc_.reset(); });
  rcc_.onClocksChanged([this] { clocksChanged(); });
  gpioA_.onChange([this](std::uint32_t pins) { gpioChanged(0, pins); });
  gpioB_.onChange([this](std::uint32_t pins) { gpioChanged(1, pins); });
  gpioC_.onChange([this](std::uint32_t pins) { gpioChanged(2, pins); });
  gpioH_.onChange([this](std::uint32_t pins) { gpioChanged(7, pins); });

  for (Peripheral* peripheral :
       std::initializer_list<Peripheral*>{&pwr_, &flash_, &rcc_, &gpioA_, &gpioB_, &gpioC_, &gpioH_, &syscfg_,
                                          &exti_, &tim1_, &tim11_, &dma2_, &adc_, &rtc_, &usart2_, &i2c1_}) {
    bus_.attach(*peripheral);
  }
  bus_.attachSystemControl(scs_);
  // Only devices listed here have their events found and run. The order also decides who goes
  // first when several are due at the same instant.
  timed_ = {&sysTick_, &tim1_, &tim11_, &adc_, &rtc_};
  // Gives the clock the RCC's starting rate; later changes arrive through clocksChanged().
  clock_.setCpuHz(rcc_.clocks().hclk);
}

PortPins* Stm32f411::pins(char port) {
  switch (port) {
    case 'A':
      return &gpioA_.pins();
    case 'B':
      return &gpioB_.pins();
    case 'C':
      return &gpioC_.pins();
    case 'H':
      return &gpioH_.pins();
    default:
      return nullptr;
  }
}

// The offsets continue the numbering from port to port: PB1 gives 8 + 1 = 9 and PC5 gives 10 + 5 =
// 15. Any other pin gives nullopt.
std::optional<unsigned> Stm32f411::analogChannelAt(char port, unsigned pin) {
  // ADC1_IN0..7 on PA0..7, IN8 and IN9 on PB0 and PB1, IN10..15 on PC0..5
  // (datasheet table 8, the LQFP64 package's pins).
  if (port == 'A' && pin <= 7) return pin;
  if (port == 'B' && pin <= 1) return 8 + pin;
  if (port == 'C' && pin <= 5) return 10 + pin;
  return std::nullopt;
}

Gpio* Stm32f411::port(unsigned code) {
  switch (code) {
    case 0:
      return &gpioA_;
    case 1:
      return &gpioB_;
    case 2:
      return &gpioC_;
    case 7:
      return &gpioH_;
    default:
      return nullptr;  // ports D and E have no model
  }
}

// DMA reads take the ordinary bus path. A refused access is thrown again with the size, address
// and stream added, since the bus's own message cannot tell that DMA was the reader.
std::uint32_t Stm32f411::dmaRead(std::uint32_t address, unsigned size) {
  try {
    return bus_.read(address, size);
  } catch (const AccessError& error) {
    throw AccessError(std::string(error.what()) + ": " + std::to_string(size) + "-byte read of " +
                      hex32(address) + " (" + bus_.describe(address) + ") by DMA2 stream 0 (S0PAR)");
  }
}

void Stm32f411::gpioChanged(unsigned code, std::uint32_t pins) {
  if (!exti_.watching()) return;
  const std::uint64_t sources = syscfg_.sourcesVersion();
  if (sources != sampledSources_) {
    sampledSources_ = sources;
    exti_.sample();
  } else {
    exti_.sample(syscfg_.linesFrom(code) & pins);
  }
}

// The CPU rate is set first, so the devices' clockChanged() calls already find the new rate in
// clock_.
void Stm32f411::clocksChanged() {
  clock_.setCpuHz(rcc_.clocks().hclk);
  sysTick_.clockChanged();
  tim1_.clockChanged();
  tim11_.clockChanged();
}

// Gives kNever when no device has anything scheduled.
Ps Stm32f411::nextEvent() const {
  Ps next = kNever;
  for (const TimedDevice* device : timed_) next = std::min(next, device->nextEvent());
  return next;
}

// With events at 40 and 70 and `time` 100, the passes run at 40 and then 70; if the first
// schedules one at 60, that runs before 70. Each device must move its next event past the time it
// is given, as the RTC does by setting kNever, or the loop would not end. `time` must be below
// kNever for the same reason.
void Stm32f411::advanceTo(Ps time) {
  // One event at a time, earliest first, so that an event may schedule or
  // cancel later ones.
  for (;;) {
    const Ps next = nextEvent();
    // An event due exactly at `time` still runs.
    if (next > time) break;
    for (TimedDevice* device : timed_) device->advanceTo(next);
  }
}

// Every part's state, in one place: a part added to the chip is added here.
void Stm32f411::archive(state::Archive& archive) {
  // The list order is the snapshot's layout, for saving and loading alike. The wiring and timed_
  // are not stored, because the constructor sets them up.
  archive(sampledSources_, exceptions_, pwr_, flash_, rcc_, sysTick_, scs_, gpioA_, gpioB_, gpioC_, gpioH_,
          syscfg_, exti_, tim1_, tim11_, bus_, dma2_, analogInputs_, adc_, rtc_, usart2_, i2c1_);
}

}  // namespace soc
