// The virtual STM32F411: the host implementation of the chip library. One
// chip exists at a time in a process (the library's C entry points reach
// it); it owns the register window at the chip's addresses, the loaded host
// firmware, the fiber its thread mode runs on, virtual time and the models
// of the core and of each peripheral the firmware uses.
//
// Virtual time advances only where the firmware waits (HAL_Delay, the
// library's bounded waits, WFI, a polling loop). There the chip moves from
// event to event, takes the interrupts that fall due and gives control back
// to the front end when the time asked for by runUntil is reached.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Adc.h"
#include "BoardLink.h"
#include "ClockedEvent.h"
#include "Dma.h"
#include "Fiber.h"
#include "FirmwareModule.h"
#include "Gpio.h"
#include "MemoryWindow.h"
#include "Nvic.h"
#include "Rcc.h"
#include "Rtc.h"
#include "SerialPorts.h"
#include "Timers.h"
#include "stm32f4xx_hal.h"

namespace vchip {

// The core's system timer (PM0214 4.5): LOAD + 1 cycles of HCLK per tick.
class SysTickTimer {
 public:
  void configure(TimeUs now, std::uint64_t hclk, std::uint32_t reload) {
    reload_ = reload;
    event_.arm(now, hclk, std::uint64_t{reload} + 1U);
  }
  bool running() const { return event_.armed(); }
  TimeUs due() const { return event_.due(); }
  void fired() { event_.repeatAfter(std::uint64_t{reload_} + 1U); }
  void reclock(TimeUs now, std::uint64_t hclk) { event_.reclock(now, hclk); }

 private:
  std::uint32_t reload_ = 0;
  ClockedEvent event_;
};

class Chip {
 public:
  // Power-on: maps the register window and the RAM window, loads the
  // firmware, prepares its fiber. Throws std::runtime_error with a clear
  // message when any of it fails.
  Chip(const ChipOptions& options, BoardLink& board, const std::string& firmwarePath);
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  ~Chip();

  // The chip the library's entry points act on; aborts with a message when
  // no board is powered.
  static Chip& current();

  // ---- front end ----
  TimeUs now() const { return now_; }
  void runUntil(TimeUs time);
  bool halted() const { return halted_; }
  const std::string& haltReason() const { return haltReason_; }
  // Every refused library call and every fault, in order, with its time.
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }
  void* firmwareSymbol(const char* name) const { return firmware_.symbol(name); }

  // ---- models ----
  const ChipOptions& options() const { return options_; }
  BoardLink& board() { return board_; }
  Nvic& nvic() { return nvic_; }
  SysTickTimer& sysTick() { return sysTick_; }
  Rcc& rcc() { return rcc_; }
  Gpio& gpio() { return gpio_; }
  Timers& timers() { return timers_; }
  Dma& dma() { return dma_; }
  Adc& adc() { return adc_; }
  Rtc& rtc() { return rtc_; }
  SerialPorts& serial() { return serial_; }

  // ---- services for the library's entry points ----
  // The library call in progress: its name and the firmware code calling it.
  struct CallSite {
    const char* name = nullptr;
    const void* caller = nullptr;
  };
  CallSite enterCall(const char* name, const void* caller);
  void leaveCall(CallSite previous) { call_ = previous; }
  std::string callDescription() const;  // "HAL_GPIO_WritePin (called from X+0x1c)"

  // Refuses the call in progress: records why and returns `status`.
  HAL_StatusTypeDef refuse(const std::string& why, HAL_StatusTypeDef status = HAL_ERROR);
  // Notes a non-OK result that the firmware may meet (timeouts, busy).
  void note(const std::string& what);
  // The firmware did something the chip cannot do: it stops for good.
  [[noreturn]] void fault(std::string&& why);
  // The processor stops for good (Error_Handler, a loop nothing can end).
  [[noreturn]] void halt(std::string&& why);
  // __NOP with interrupts masked: nothing can wake the processor again.
  [[noreturn]] void stopWithInterruptsMasked();

  // A hook or callback of the firmware by name; null when it has none.
  template <typename Function>
  Function hook(const char* name) const {
    return reinterpret_cast<Function>(lookUp(name));
  }
  // The firmware's SystemCoreClock, or null when it has none.
  std::uint32_t* systemCoreClock() const { return systemCoreClock_; }

  // The millisecond counter behind HAL_GetTick.
  std::uint32_t tick() const { return uwTick_; }
  void incrementTick() { uwTick_ += 1U; }
  std::uint32_t tickPriority() const { return uwTickPrio_; }
  // HAL_InitTick: SysTick every 1 ms at SystemCoreClock, at `priority`.
  HAL_StatusTypeDef initTick(std::uint32_t priority);
  // HAL_SYSTICK_Config: 0 when armed, 1 when `ticks` does not fit.
  std::uint32_t configureSysTick(std::uint32_t ticks);
  // The priority as the NVIC holds it, from a preemption and sub-priority.
  void setPriority(int exception, std::uint32_t preempt, std::uint32_t sub);

  // Library waits. HAL_Delay's semantics: at least `ms` + 1 ticks of the
  // counter for ms < HAL_MAX_DELAY.
  void delay(std::uint32_t ms);
  // Waits until `ready()` or until more than `timeoutMs` ticks have passed;
  // true when ready.
  template <typename Ready>
  bool waitTicks(std::uint32_t timeoutMs, Ready ready) {
    const std::uint32_t start = uwTick_;
    const std::uint64_t sysTicks = sysTicksTaken_;
    while (!ready()) {
      if (uwTick_ - start > timeoutMs) return false;
      requireTickProgress(start, sysTicks);
      idleStep();
    }
    return true;
  }
  // Poll-type calls (HAL_GetTick, __NOP, HAL_GPIO_ReadPin): a loop made of
  // nothing else is a wait, and lets time pass.
  enum class Poll { Tick, Nop, Pin };
  void poll(Poll kind);
  void sleepUntilInterrupt();  // __WFI

  // PRIMASK.
  void setInterruptsMasked(bool masked);
  bool interruptsMasked() const { return primask_; }
  bool inHandler() const { return activeException_ != 0; }
  // Takes the interrupts that are due, if the processor can take them now
  // (called after library calls that may have made one pending).
  void takeInterrupts();

  // Peripherals changed state the chip reads from registers (timers,
  // tone); called at library calls and at every event boundary.
  void syncPeripherals();
  // The clock tree changed: running counters continue at the new rates.
  void clocksChanged();

  // Memory the DMA may write: the firmware's data, its stack and the RAM window.
  bool isFirmwareMemory(const void* p, std::size_t n) const;

 private:
  static void fiberEntry(void* self);
  void resetPath();
  void idleStep();
  TimeUs nextEventTime() const;
  void fireEventsDue();
  int nextException() const;
  bool lineAsserted(int irqn) const;
  void runHandler(int exception);
  void requireTickCanAdvance();
  void requireTickProgress(std::uint32_t start, std::uint64_t sysTicksAtStart);
  std::string timeText() const;
  void syncTone();
  void* lookUp(const char* name) const;

  struct Registration {
    explicit Registration(Chip* chip);
    ~Registration();
  };

  ChipOptions options_;
  BoardLink& board_;
  Registration registration_;
  MemoryWindow registers_;
  MemoryWindow ram_;
  FirmwareModule firmware_;
  std::uint32_t* systemCoreClock_ = nullptr;

  Nvic nvic_;
  SysTickTimer sysTick_;
  TimeUs now_ = 0;
  // The peripherals, their registers at their reset values from here on.
  Rcc rcc_;
  Gpio gpio_;
  Timers timers_;
  Dma dma_;
  Adc adc_;
  Rtc rtc_;
  SerialPorts serial_;

  TimeUs deadline_ = 0;
  bool started_ = false;
  bool halted_ = false;
  std::string haltReason_;
  std::vector<std::string> diagnostics_;
  std::string lastRefusal_;
  CallSite call_;

  std::uint32_t uwTick_;
  std::uint32_t uwTickPrio_ = 1U << __NVIC_PRIO_BITS;  // invalid until HAL_InitTick
  bool primask_ = false;
  int activeException_ = 0;
  std::uint64_t sysTicksTaken_ = 0;
  std::uint64_t interruptsTaken_ = 0;
  std::uint32_t polls_ = 0;
  TimeUs stormTime_ = kNever;
  std::uint32_t stormCount_ = 0;
  double toneHz_ = 0.0;
  mutable std::vector<std::pair<const char*, void*>> hooks_;
  mutable std::array<void (*)(), kExceptionCount> handlers_{};
  mutable std::array<bool, kExceptionCount> handlerLooked_{};

  Fiber fiber_;
};

// Marks the library call in progress for the chip's messages.
class Call {
 public:
  Call(const char* name, const void* caller)
      : chip_(Chip::current()), previous_(chip_.enterCall(name, caller)) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() { chip_.leaveCall(previous_); }
  Chip& chip() const { return chip_; }

 private:
  Chip& chip_;
  Chip::CallSite previous_;
};

}  // namespace vchip
