#include "Stm32f411.h"

#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

// The public headers keep these figures for inline use; the chip's register
// map decides them.
static_assert(kPeripherals.base == CHIP_PERIPH_WINDOW_BASE && kPeripherals.size == CHIP_PERIPH_WINDOW_SIZE);
static_assert(Stm32f411::kGpioA == GPIOA_BASE &&
              Stm32f411::kGpioPortsSize == GPIOH_BASE + kPeripheralBlockSize - GPIOA_BASE);

namespace {

// RCC enable and reset bits (RM0383 6.3.10 .. 6.3.14).
constexpr std::uint32_t bit(unsigned n) {
  return 1U << n;
}
// TIM1's and TIM11's SR flags by interrupt line (RM0383 table 37).
constexpr std::uint32_t kUif = TIMx_SR::UIF;
constexpr std::uint32_t kCcFlags = TIMx_SR::CC1IF * 0xFU;  // CC1IF .. CC4IF
constexpr std::uint32_t kComif = TIMx_SR::COMIF;
constexpr std::uint32_t kTif = TIMx_SR::TIF;
constexpr std::uint32_t kBif = TIMx_SR::BIF;
constexpr int kDma2Stream0Irq = DMA2_Stream0_IRQn;
constexpr int kUsart2Irq = USART2_IRQn;
constexpr unsigned kAdc1DmaChannel = 0;  // DMA2 stream 0, channel 0 (RM0383 table 28)
constexpr unsigned kBuzzerPin = 8;       // PA8, TIM1_CH1 on AF1

}  // namespace

Stm32f411::Stm32f411(VirtualClock& clock, board::Board& board, MemoryPort& memory, Diagnostics& diagnostics,
                     bool lseFault)
    : clock_(clock),
      board_(board),
      pwr_(diagnostics, [this] { return rcc_.pllOn(); }),
      flash_([this] { rcc_.checkFlashLatency(); }),
      rcc_(pwr_, flash_, diagnostics, lseFault),
      sysTick_(clock, exceptions_, [this] { return rcc_.clocks().hclk; }),
      scs_(exceptions_, sysTick_, diagnostics),
      gpioA_(board::Port::A, GPIOA_BASE, clock, board, diagnostics),
      gpioB_(board::Port::B, GPIOB_BASE, clock, board, diagnostics),
      gpioC_(board::Port::C, GPIOC_BASE, clock, board, diagnostics),
      gpioH_(board::Port::H, GPIOH_BASE, clock, board, diagnostics),
      exti_(exceptions_,
            [this](std::uint32_t lines) {
              std::uint32_t levels = 0;
              for (unsigned code : {0U, 1U, 2U, 7U}) {
                if (const std::uint32_t fed = syscfg_.linesFrom(code) & lines)
                  levels |= port(code)->levels() & fed;
              }
              return levels;
            }),
      tim1_("TIM1", TIM1_BASE, Timer::Kind::Advanced, clock, exceptions_,
            [this] { return rcc_.clocks().apb2Timers; },
            {{TIM1_UP_TIM10_IRQn, 0, kUif},
             {TIM1_BRK_TIM9_IRQn, 0, kBif},
             {TIM1_TRG_COM_TIM11_IRQn, 0, kTif | kComif},
             {TIM1_CC_IRQn, 0, kCcFlags}}),
      tim11_("TIM11", TIM11_BASE, Timer::Kind::OneChannel, clock, exceptions_,
             [this] { return rcc_.clocks().apb2Timers; },
             {{TIM1_TRG_COM_TIM11_IRQn, 1, kUif | TIMx_SR::CC1IF}}),
      tone_(
          tim1_, gpioA_, kBuzzerPin, [this] { return rcc_.clocks().apb2Timers; }, clock, board),
      dma2_("DMA2", DMA2_BASE, memory, exceptions_, kDma2Stream0Irq, diagnostics,
            [this](std::uint32_t address, unsigned size) { return dmaRead(address, size); }),
      adc_(
          clock, exceptions_, analogInputs_, [this] { return rcc_.clocks().pclk2; },
          [this] { return dma2_.request(kAdc1DmaChannel); }),
      rtc_(clock, pwr_, diagnostics, [this] { return rcc_.rtcEnabled() ? rcc_.rtcClockHz() : 0U; }),
      usart2_("USART2", USART2_BASE, exceptions_, kUsart2Irq),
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
  for (const Wiring& w : wiring) {
    w.peripheral.setClockGate(rcc_.enableRegister(w.bus), bit(w.bit), w.enable);
    rcc_.addResetLine(w.bus, bit(w.bit), w.peripheral);
  }
  // The board's two potentiometers on PA0 (ADC1_IN0, RES1) and PA1
  // (ADC1_IN1, RES2).
  analogInputs_.connect(0, [&board] { return board.knobRaw(board::Knob::RES1); });
  analogInputs_.connect(1, [&board] { return board.knobRaw(board::Knob::RES2); });
  rcc_.onBackupDomainReset([this] { rtc_.reset(); });
  rcc_.onClocksChanged([this] { clocksChanged(); });
  gpioA_.onChange([this](std::uint32_t pins) {
    tone_.update();
    gpioChanged(0, pins);
  });
  gpioB_.onChange([this](std::uint32_t pins) { gpioChanged(1, pins); });
  gpioC_.onChange([this](std::uint32_t pins) { gpioChanged(2, pins); });
  gpioH_.onChange([this](std::uint32_t pins) { gpioChanged(7, pins); });
  tim1_.onChange([this] { tone_.update(); });

  for (Peripheral* peripheral :
       std::initializer_list<Peripheral*>{&pwr_, &flash_, &rcc_, &gpioA_, &gpioB_, &gpioC_, &gpioH_, &syscfg_,
                                          &exti_, &tim1_, &tim11_, &dma2_, &adc_, &rtc_, &usart2_, &i2c1_}) {
    bus_.attach(*peripheral);
  }
  bus_.attachSystemControl(scs_);
  timed_ = {&sysTick_, &tim1_, &tim11_, &adc_, &rtc_};
  clock_.setCpuHz(rcc_.clocks().hclk);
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
  const std::uint64_t version = board_.inputVersion();
  if (version != sampledBoardVersion_ || sources != sampledSources_) {
    sampledBoardVersion_ = version;
    sampledSources_ = sources;
    exti_.sample();
  } else {
    exti_.sample(syscfg_.linesFrom(code) & pins);
  }
}

void Stm32f411::clocksChanged() {
  clock_.setCpuHz(rcc_.clocks().hclk);
  sysTick_.clockChanged();
  tim1_.clockChanged();
  tim11_.clockChanged();
  tone_.update();
}

Ps Stm32f411::nextEvent() const {
  Ps next = kNever;
  for (const TimedDevice* device : timed_) next = std::min(next, device->nextEvent());
  return next;
}

void Stm32f411::advanceTo(Ps time) {
  // One event at a time, earliest first, so that an event may schedule or
  // cancel later ones.
  for (;;) {
    const Ps next = nextEvent();
    if (next > time) break;
    for (TimedDevice* device : timed_) device->advanceTo(next);
  }
}

// Every part's state, in one place: a part added to the chip is added here.
void Stm32f411::archive(state::Archive& archive) {
  archive(sampledBoardVersion_, sampledSources_, exceptions_, pwr_, flash_, rcc_, sysTick_, scs_, gpioA_,
          gpioB_, gpioC_, gpioH_, syscfg_, exti_, tim1_, tim11_, tone_, bus_, dma2_, adc_, rtc_, usart2_,
          i2c1_);
}

}  // namespace soc
