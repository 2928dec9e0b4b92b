/*
 * Runs a firmware image as a coroutine against modelled peripherals in virtual time. runUntil sets
 * a deadline and resumes the fiber; the firmware runs in zero virtual time until a library call
 * waits, and idleStep then jumps to the next event, fires it, takes the resulting interrupts, or
 * suspends the fiber at the deadline. Waiting calls loop around idleStep and test their own
 * condition again after each step. Waits found to be endless, missing handlers and interrupt
 * storms end in halt, which records a reason and leaves the fiber for good; after that runUntil
 * only moves the clock.
 */
#include "Chip.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "ExceptionNames.h"
#include "Text.h"

namespace vchip {

namespace {

// Set and cleared only by Chip::Registration, so it follows the lifetime of the registration_
// member.
Chip* currentChip = nullptr;

// The chip's 128 KiB of SRAM (RM0383 2.3): on the host only the heap of the
// firmware's C library could use it, between the link symbols _end and
// _estack - _Min_Stack_Size that the host image defines there.
constexpr std::uintptr_t kRamBase = 0x20000000U;
constexpr std::size_t kRamSize = std::size_t{128} * 1024U;

// Host frames are larger than the chip's: the firmware's stack is generous.
constexpr std::size_t kFirmwareStackSize = std::size_t{1024} * 1024U;

// A loop of nothing but polls this long at one instant is a wait.
constexpr std::uint32_t kSpinPolls = 10000;
// More interrupts than this at one instant: a handler that never clears its
// source.
constexpr std::uint32_t kStormLimit = 100000;

}  // namespace

// As a member declared ahead of the memory windows and the firmware, this rejects a second chip
// before either is mapped or loaded. If a later member's constructor throws, the destructor still
// runs and frees the slot for another attempt.
Chip::Registration::Registration(Chip* chip) {
  if (currentChip != nullptr) {
    throw std::runtime_error(
        "a virtual chip is already powered in this process: only one board runs at a time");
  }
  currentChip = chip;
}

Chip::Registration::~Registration() {
  currentChip = nullptr;
}

Chip& Chip::current() {
  if (currentChip == nullptr) {
    std::fputs("virtual chip: a chip-library function was called with no board powered\n", stderr);
    std::abort();
  }
  return *currentChip;
}

// Members are built in the order of the class declaration: the register window must exist before
// the peripheral models, which start from their registers. They receive a chip that is still under
// construction.
Chip::Chip(const ChipOptions& options, BoardLink& board, const std::string& firmwarePath)
    : options_(options),
      board_(board),
      registration_(this),
      registers_(CHIP_PERIPH_WINDOW_BASE, CHIP_PERIPH_WINDOW_SIZE, "register window of the virtual chip"),
      ram_(kRamBase, kRamSize, "RAM window of the virtual chip"),
      firmware_(firmwarePath),
      rcc_(*this),
      gpio_(*this),
      timers_(*this),
      dma_(*this),
      adc_(*this),
      rtc_(*this),
      serial_(*this),
      uwTick_(options.tickStartMs),
      fiber_(kFirmwareStackSize, &Chip::fiberEntry, this) {
  if (firmware_.symbol("main") == nullptr) {
    throw std::runtime_error("the host firmware image '" + firmwarePath + "' defines no main()");
  }
  systemCoreClock_ = static_cast<std::uint32_t*>(firmware_.symbol("SystemCoreClock"));
}

Chip::~Chip() = default;

// ---- running ----

void Chip::runUntil(TimeUs time) {
  // The started_ test lets a first runUntil(0) through although time equals now_, so the firmware
  // runs its start-up code up to the first wait at t=0. Later calls for the present or the past do
  // nothing.
  if (time < now_ || (started_ && time == now_)) return;
  deadline_ = time;
  if (!halted_) {
    started_ = true;
    fiber_.resume();
  }
  if (now_ < time) now_ = time;  // a halted processor lets time pass
}

void Chip::fiberEntry(void* self) {
  static_cast<Chip*>(self)->resetPath();
}

// The reset handler's work that matters on the host: SystemInit, then main.
// The data and bss are the module's own, fresh from the load.
void Chip::resetPath() {
  if (auto systemInit = firmware_.function<void (*)()>("SystemInit")) systemInit();
  const auto main = firmware_.function<int (*)()>("main");
  main();
  halt("main() returned; on the chip the reset handler would loop for ever after it");
}

// One step of a wait. Callers must loop, since a step may only fire an unrelated event or return
// after a suspension with a new deadline set.
void Chip::idleStep() {
  if (!fiber_.running()) {
    throw std::logic_error("virtual chip: " + callDescription() + " waits, which only the firmware may do");
  }
  // The firmware may have written timer registers since the last step, so the models must catch up
  // before the next event time is computed.
  syncPeripherals();
  const TimeUs next = nextEventTime();
  // An event exactly at the deadline still fires before the fiber is suspended. With the deadline
  // at 5000 us, an event at 5000 is handled now and one at 5001 waits for the next runUntil.
  if (next > deadline_) {
    now_ = deadline_;
    polls_ = 0;
    fiber_.suspend();
    return;
  }
  if (next > now_) {
    now_ = next;
    polls_ = 0;
  }
  fireEventsDue();
  takeInterrupts();
}

TimeUs Chip::nextEventTime() const {
  TimeUs next = sysTick_.due();
  next = std::min(next, timers_.nextDue());
  next = std::min(next, adc_.nextDue());
  return next;
}

void Chip::fireEventsDue() {
  // Repeats until a full pass fires nothing, because a fired event can be due again, or make
  // another due, at the same instant.
  for (bool fired = true; fired;) {
    fired = false;
    if (sysTick_.due() <= now_) {
      sysTick_.fired();
      nvic_.setPending(kSysTickException);
      fired = true;
    }
    // fireDue stands left of the || so that it is called even when something has already fired in
    // this pass.
    fired = timers_.fireDue(now_) || fired;
    fired = adc_.fireDue(now_) || fired;
  }
}

void Chip::delay(std::uint32_t ms) {
  const std::uint32_t start = uwTick_;
  const std::uint64_t sysTicks = sysTicksTaken_;
  std::uint32_t wait = ms;
  // The extra tick covers the partly elapsed current one: delay(1) begun at counter 5 ends at 7.
  // HAL_MAX_DELAY is left alone because adding 1 would wrap it to 0.
  if (wait < HAL_MAX_DELAY) wait += 1U;  // at least the time asked for
  // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFF to 1 counts as 2
  // ticks.
  while (uwTick_ - start < wait) {
    requireTickProgress(start, sysTicks);
    idleStep();
  }
}

// A wait on the millisecond counter that nothing can advance is a processor
// stuck for good: stop it with the reason rather than spin for ever.
void Chip::requireTickCanAdvance() {
  if (!sysTick_.running()) {
    halt(callDescription() +
         " waits on the millisecond counter, but SysTick is not running (HAL_Init not called?): "
         "the wait never ends");
  }
  if (inHandler()) {
    halt(callDescription() + " waits on the millisecond counter inside " +
         exceptionHandlerName(activeException_) +
         ": SysTick cannot be taken while a handler runs, so the wait never ends");
  }
  if (primask_) {
    halt(callDescription() +
         " waits on the millisecond counter with interrupts masked (__disable_irq): "
         "SysTick cannot be taken, so the wait never ends");
  }
}

void Chip::requireTickProgress(std::uint32_t start, std::uint64_t sysTicksAtStart) {
  requireTickCanAdvance();
  // Three SysTick handlers must have completed with the counter unchanged before the wait is
  // declared endless.
  if (uwTick_ == start && sysTicksTaken_ - sysTicksAtStart > 2) {
    halt(callDescription() +
         " waits on the millisecond counter, but SysTick_Handler does not advance it "
         "(HAL_IncTick): the wait never ends");
  }
}

void Chip::poll(Poll kind) {
  // Polls of all kinds share one count, which idleStep clears when time moves. The first 9999 at
  // one instant return at once; the 10000th takes a step.
  if (++polls_ < kSpinPolls) return;
  polls_ = 0;
  if (kind == Poll::Tick) requireTickCanAdvance();
  if (kind == Poll::Nop && inHandler()) {
    halt(std::string(exceptionHandlerName(activeException_)) + " loops for ever (" + callDescription() +
         "): no interrupt can be taken while a handler runs");
  }
  idleStep();
}

void Chip::sleepUntilInterrupt() {
  // WFI wakes on a pending interrupt, even one that PRIMASK keeps from being
  // taken (PM0214 2.5.2).
  const std::uint64_t before = interruptsTaken_;
  for (;;) {
    if (interruptsTaken_ != before) return;
    // With PRIMASK set, takeInterrupts does nothing here and the sleep still ends; the interrupt
    // stays pending until the firmware unmasks.
    if (nextException() >= 0) {
      takeInterrupts();
      return;
    }
    syncPeripherals();
    if (nextEventTime() == kNever) {
      halt(callDescription() + ": the processor sleeps and no interrupt source is running to wake it");
    }
    idleStep();
  }
}

// ---- interrupts ----

void Chip::setInterruptsMasked(bool masked) {
  primask_ = masked;
  // Whatever became pending while masked is taken here, before the unmasking call returns to the
  // firmware.
  if (!masked) takeInterrupts();
}

void Chip::takeInterrupts() {
  // Handlers never nest: one raised during another waits until the loop below picks it, whatever
  // its priority.
  if (inHandler() || primask_ || halted_ || !fiber_.running()) return;
  for (;;) {
    const int exception = nextException();
    if (exception < 0) return;
    if (stormTime_ != now_) {
      stormTime_ = now_;
      stormCount_ = 0;
    }
    if (++stormCount_ > kStormLimit) {
      halt(std::string(exceptionHandlerName(exception)) +
           " is entered again and again: its interrupt source stays raised (the handler does not clear it)");
    }
    runHandler(exception);
    // The handler itself may have masked interrupts, so the test at the top does not suffice.
    if (primask_) return;
  }
}

// Returns the exception to take next, or -1 for none. Peripheral lines are read as levels on each
// call, so a handler that leaves its source raised is chosen again, which the storm count in
// takeInterrupts catches.
int Chip::nextException() const {
  int best = nvic_.pending(kSysTickException) ? kSysTickException : -1;
  for (const int irqn : nvic_.enabledIrqs()) {
    const int exception = exceptionOf(irqn);
    if (!nvic_.pending(exception) && !lineAsserted(irqn)) continue;
    if (best < 0 || Nvic::before(nvic_, exception, best)) best = exception;
  }
  return best;
}

bool Chip::lineAsserted(int irqn) const {
  switch (irqn) {
    case TIM1_BRK_TIM9_IRQn:
    case TIM1_UP_TIM10_IRQn:
    case TIM1_TRG_COM_TIM11_IRQn:
    case TIM1_CC_IRQn:
    case TIM2_IRQn:
    case TIM3_IRQn:
    case TIM4_IRQn:
    case TIM5_IRQn:
      return timers_.irqAsserted(irqn);
    case ADC_IRQn:
      return adc_.irqAsserted(irqn);
    case EXTI0_IRQn:
    case EXTI1_IRQn:
    case EXTI2_IRQn:
    case EXTI3_IRQn:
    case EXTI4_IRQn:
    case EXTI9_5_IRQn:
    case EXTI15_10_IRQn:
      return gpio_.irqAsserted(irqn);
    default:
      return dma_.irqAsserted(irqn);
  }
}

void Chip::runHandler(int exception) {
  // The lookup result is kept even when null, hence the separate flag.
  if (!handlerLooked_[exception]) {
    handlers_[exception] = firmware_.function<void (*)()>(exceptionHandlerName(exception));
    handlerLooked_[exception] = true;
  }
  void (*const handler)() = handlers_[exception];
  if (handler == nullptr) {
    halt(std::string(exceptionName(exception)) + " is enabled and pending, but the firmware defines no " +
         exceptionHandlerName(exception) + ": on the chip it would run Default_Handler and loop for ever");
  }
  // Cleared before the handler runs, so that a request made during it survives and causes another
  // entry.
  nvic_.clearPending(exception);
  activeException_ = exception;
  handler();
  activeException_ = 0;
  ++interruptsTaken_;
  if (exception == kSysTickException) ++sysTicksTaken_;
}

// ---- peripherals ----

void Chip::syncPeripherals() {
  timers_.sync(now_);
  syncTone();
}

void Chip::syncTone() {
  const double hz = timers_.toneHz();
  if (hz == toneHz_) return;
  toneHz_ = hz;
  board_.setTone(now_, hz);
}

void Chip::clocksChanged() {
  // Both reclock calls get the present time, so that the cycles already elapsed are split from
  // those at the new rate.
  sysTick_.reclock(now_, rcc_.hclkHz());
  timers_.reclock(now_);
  syncTone();
}

bool Chip::isFirmwareMemory(const void* p, std::size_t n) const {
  return firmware_.ownsWritable(p, n) || fiber_.onStack(p, n) || ram_.contains(p, n);
}

// ---- core ----

std::uint32_t Chip::configureSysTick(std::uint32_t ticks) {
  constexpr std::uint32_t kMaxReload = 0x00FFFFFFU;  // SysTick LOAD is 24 bits (PM0214 4.5.2)
  // Zero ticks wraps to 0xFFFFFFFF and is refused as well; the largest accepted value is
  // 0x01000000, giving a reload of 0x00FFFFFF.
  if (ticks - 1U > kMaxReload) return 1;
  sysTick_.configure(now_, rcc_.hclkHz(), ticks - 1U);
  nvic_.setPriority(kSysTickException, (1U << __NVIC_PRIO_BITS) - 1U);  // the lowest, as CMSIS does
  return 0;
}

HAL_StatusTypeDef Chip::initTick(std::uint32_t priority) {
  // The tick count comes from the firmware's variable but is timed by the real HCLK. If
  // SystemCoreClock says 16 MHz while HCLK is 100 MHz, 16000 cycles make a tick of 0.16 ms.
  const std::uint32_t coreClock = systemCoreClock_ != nullptr ? *systemCoreClock_ : rcc_.hclkHz();
  if (configureSysTick(coreClock / 1000U) != 0) {
    return refuse("SysTick cannot count 1 ms at SystemCoreClock " + std::to_string(coreClock) + " Hz");
  }
  if (priority >= (1U << __NVIC_PRIO_BITS)) return refuse(outOfRange("TickPriority", priority, 0, 15));
  setPriority(kSysTickException, priority, 0);
  uwTickPrio_ = priority;
  return HAL_OK;
}

void Chip::setPriority(int exception, std::uint32_t preempt, std::uint32_t sub) {
  nvic_.setPriority(exception, nvic_.encode(preempt, sub));
}

void* Chip::lookUp(const char* name) const {
  for (const auto& [key, address] : hooks_) {
    // Compares pointers, not text, so names must outlive the chip, as string literals do. Missing
    // symbols are cached as null too.
    if (key == name) return address;
  }
  void* const address = firmware_.symbol(name);
  hooks_.emplace_back(name, address);
  return address;
}

// ---- messages ----

Chip::CallSite Chip::enterCall(const char* name, const void* caller) {
  // The previous site goes back to the caller to be restored through leaveCall, which keeps nested
  // library calls correctly named.
  const CallSite previous = call_;
  call_ = {name, caller};
  return previous;
}

std::string Chip::callDescription() const {
  if (call_.name == nullptr) return "the firmware";
  return std::string(call_.name) + " (called from " + firmware_.describe(call_.caller) + ")";
}

std::string Chip::timeText() const {
  char text[48];
  // Microseconds shown as milliseconds: 1234567 becomes "t=1234.567 ms".
  std::snprintf(text, sizeof text, "t=%" PRIu64 ".%03" PRIu64 " ms", now_ / 1000U, now_ % 1000U);
  return text;
}

HAL_StatusTypeDef Chip::refuse(const std::string& why, HAL_StatusTypeDef status) {
  static const char* const kStatusNames[] = {"HAL_OK", "HAL_ERROR", "HAL_BUSY", "HAL_TIMEOUT"};
  lastRefusal_ = callDescription() + " returned " + kStatusNames[status & 3U] + ": " + why;
  diagnostics_.push_back(timeText() + ": " + lastRefusal_);
  return status;
}

void Chip::note(const std::string& what) {
  diagnostics_.push_back(timeText() + ": " + callDescription() + ": " + what);
}

void Chip::fault(std::string&& why) {
  std::string reason = "firmware fault in " + callDescription() + ": ";
  reason += why;
  // halt does not return, so the text's buffer is released before the call.
  why.clear();
  why.shrink_to_fit();
  halt(std::move(reason));
}

void Chip::stopWithInterruptsMasked() {
  std::string reason = "the processor stopped in " + firmware_.describe(call_.caller) +
                       ": interrupts are masked and it loops on __NOP(), so nothing can wake it";
  if (!lastRefusal_.empty()) reason += "; the last refused call: " + lastRefusal_;
  halt(std::move(reason));
}

void Chip::halt(std::string&& why) {
  // Brings the board's tone up to date with the timers, since no later step will do it.
  syncTone();
  halted_ = true;
  haltReason_ = std::move(why);
  haltReason_ += " (at " + timeText() + ")";
  diagnostics_.push_back(timeText() + ": halted: " + haltReason_);
  // The state and diagnostics are already recorded when this throws, so the chip counts as halted
  // either way.
  if (!fiber_.running()) throw std::logic_error("virtual chip: halt outside the firmware: " + haltReason_);
  fiber_.leave();
}

}  // namespace vchip
