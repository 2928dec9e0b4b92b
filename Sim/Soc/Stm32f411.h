// The emulated STM32F411RE around the processor: every register model the
// image uses, wired together (clocks, interrupt lines, DMA requests, timer
// outputs to the pins' alternate functions), and the schedule of their timed
// events. Its outside is signals: the GPIO ports' pins and the ADC's analog
// inputs, which whoever joins the chip to a board connects.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Adc.h"
#include "AnalogInputs.h"
#include "Dma.h"
#include "ExceptionController.h"
#include "FlashInterface.h"
#include "Gpio.h"
#include "MemoryPort.h"
#include "PeripheralBus.h"
#include "Pwr.h"
#include "Rcc.h"
#include "Rtc.h"
#include "SerialPorts.h"
#include "SysTick.h"
#include "SyscfgExti.h"
#include "SystemControl.h"
#include "Timer.h"
#include "VirtualClock.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Stm32f411 {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  // GPIOA's registers to GPIOH's (RM0383 table 1; the device header's).
  static const std::uint32_t kGpioPortsBase;
  static const std::uint32_t kGpioPortsSize;

  Stm32f411(VirtualClock& clock, MemoryPort& memory, Diagnostics& diagnostics, bool lseFault);
  Stm32f411(const Stm32f411&) = delete;
  Stm32f411& operator=(const Stm32f411&) = delete;

  ExceptionController& exceptions() { return exceptions_; }
  const ExceptionController& exceptions() const { return exceptions_; }
  const SystemControl& systemControl() const { return scs_; }
  PeripheralBus& bus() { return bus_; }
  const Rcc& rcc() const { return rcc_; }
  // What a core whose timing follows the chip's set-up subscribes to: the
  // flash interface's ACR as written (wait states, accelerator) and the
  // clocks after they change.
  void onFlashAccessWritten(std::function<void(std::uint32_t acr)> listener) {
    flash_.onAccessControlWritten(std::move(listener));
  }
  void onClocksChanged(std::function<void()> listener) { rcc_.onClocksChanged(std::move(listener)); }
  std::uint32_t flashAccessControl() const { return flash_.accessControl(); }
  const Usart& usart2() const { return usart2_; }

  // ---- the outside
  // The pins of port 'A', 'B', 'C' or 'H'; null for a port the chip model
  // lacks.
  PortPins* pins(char port);
  // The ADC input a pin carries in analog mode (ADC1_INx); empty for a pin
  // that carries none.
  static std::optional<unsigned> analogChannelAt(char port, unsigned pin);
  // ADC1_IN0 .. ADC1_IN15 and VREF+.
  AnalogInputs& analogInputs() { return analogInputs_; }

  // The earliest timed event of any part, or kNever.
  Ps nextEvent() const;
  // Brings every part up to `time`, events in time order.
  void advanceTo(Ps time);
  // A conversion is under way whose DMA transfer will write memory.
  bool memoryWritePending() const { return adc_.nextEvent() != kNever; }
  // SysTick is counting with its interrupt on.
  bool sysTickInterrupts() const {
    return (sysTick_.ctrl() & (STK_CTRL::ENABLE | STK_CTRL::TICKINT)) ==
           (STK_CTRL::ENABLE | STK_CTRL::TICKINT);
  }
  // A write at `address` may move the next timed event: false for the GPIO
  // ports, whose registers start nothing timed.
  static bool writeMaySchedule(std::uint32_t address) { return address - kGpioPortsBase >= kGpioPortsSize; }
  // Looks at every EXTI line again (the pins' levels from the outside are
  // followed as they change; this catches up after a restore or a reset).
  void inputsChanged() { exti_.sample(); }

 private:
  Gpio* port(unsigned code);
  void clocksChanged();
  // Pins of the port `code` changed: edges for the EXTI lines they feed, or
  // for every line when the line sources moved too.
  void gpioChanged(unsigned code, std::uint32_t pins);
  // A read by the DMA's peripheral port; errors name the stream.
  std::uint32_t dmaRead(std::uint32_t address, unsigned size);

  VirtualClock& clock_;
  // The version of the line sources that the EXTI lines were last sampled
  // against.
  std::uint64_t sampledSources_ = ~std::uint64_t{0};
  ExceptionController exceptions_;
  Pwr pwr_;
  FlashInterface flash_;
  Rcc rcc_;
  SysTick sysTick_;
  SystemControl scs_;
  Gpio gpioA_;
  Gpio gpioB_;
  Gpio gpioC_;
  Gpio gpioH_;
  Syscfg syscfg_;
  Exti exti_;
  Timer tim1_;
  Timer tim11_;
  PeripheralBus bus_;
  Dma dma2_;
  AnalogInputs analogInputs_;  // before the ADC, which reads them
  Adc adc_;
  Rtc rtc_;
  Usart usart2_;
  I2c i2c1_;
  std::vector<TimedDevice*> timed_;
};

}  // namespace soc
