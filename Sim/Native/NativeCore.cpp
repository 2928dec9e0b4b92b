#include "NativeCore.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Soc/MemoryMap.h"
#include "Soc/Rcc.h"

namespace native {

namespace {

NativeCore* currentCore = nullptr;

// The chip's SRAM: on the host only the heap of the
// firmware's C library uses it, between the link symbols _end and
// _estack - _Min_Stack_Size that the host image defines there.
constexpr std::uintptr_t kRamBase = soc::kSram.base;
constexpr std::size_t kRamSize = soc::kSram.size;

// Host frames are larger than the chip's: the firmware's stack is generous.
constexpr std::size_t kFirmwareStackSize = std::size_t{1024} * 1024U;

// A loop of this many NOPs with interrupts masked and no register access
// can end only by a counter; longer than any wait the chip library makes
// (10 ms at 100 MHz), it is a processor stopped for good (Error_Handler),
// reported at the time the run of NOPs began.
constexpr std::uint64_t kStoppedNops = std::uint64_t{1} << 20;

// A register read this many times in a row with the same value and no write
// between is a polling loop: only an event of the chip can change what it
// reads, and the time until the next one passes at once (as for a loop
// without effect on the flash image).
constexpr std::uint32_t kIdlePolls = 8;

// More interrupts than this at one instant: a handler that never clears its
// source.
constexpr std::uint32_t kStormLimit = 100000;

// ---- A raw access to the peripheral window: the report, then the crash.

struct sigaction previousSegv {};

void rawAccessHandler(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (soc::kPeripherals.contains(static_cast<std::uint32_t>(address)) && address <= 0xFFFFFFFFU) {
    char text[200];
    const int length =
        std::snprintf(text, sizeof text,
                      "native core: the firmware accessed the peripheral register at 0x%08" PRIxPTR
                      " directly, bypassing the register type (chip_register.h)\n",
                      address);
    if (length > 0) (void)!::write(STDERR_FILENO, text, static_cast<std::size_t>(length));
  }
  sigaction(SIGSEGV, &previousSegv, nullptr);
  if ((previousSegv.sa_flags & SA_SIGINFO) != 0 && previousSegv.sa_sigaction != nullptr) {
    previousSegv.sa_sigaction(signal, info, context);
  }
}

}  // namespace

// ---- DMA's memory port

bool FirmwareMemory::write(std::uint32_t address, const void* data, std::uint32_t size) {
  // The host address in [begin, end) whose low 32 bits are `address`.
  const auto widen = [address, size](std::uintptr_t begin, std::uintptr_t end) -> void* {
    const std::uintptr_t high = begin & ~std::uintptr_t{0xFFFFFFFFU};
    for (std::uintptr_t candidate : {high | address, (high + 0x100000000U) | address}) {
      if (candidate >= begin && candidate <= end && end - candidate >= size) {
        return reinterpret_cast<void*>(candidate);
      }
    }
    return nullptr;
  };
  void* target = nullptr;
  for (const auto& [begin, end] : firmware_.writableRanges()) {
    if ((target = widen(begin, end)) != nullptr) break;
  }
  if (target == nullptr) {
    const auto stack = reinterpret_cast<std::uintptr_t>(fiber_.stackBase());
    target = widen(stack, stack + fiber_.stackSize());
  }
  if (target == nullptr) target = widen(ram_.base(), ram_.base() + ram_.size());
  if (target == nullptr) return false;
  std::memcpy(target, data, size);
  return true;
}

// ---- power

NativeCore::Registration::Registration(NativeCore* core) {
  if (currentCore != nullptr) {
    throw std::runtime_error(
        "a board with the host firmware is already powered in this process: "
        "only one runs at a time");
  }
  currentCore = core;
  struct sigaction action {};
  action.sa_sigaction = &rawAccessHandler;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previousSegv);
}

NativeCore::Registration::~Registration() {
  sigaction(SIGSEGV, &previousSegv, nullptr);
  currentCore = nullptr;
}

NativeCore& NativeCore::current() {
  if (currentCore == nullptr) {
    std::fputs("native core: the firmware touched the chip with no board powered\n", stderr);
    std::abort();
  }
  return *currentCore;
}

NativeCore::NativeCore(const sim::TargetOptions& options, board::Board& board,
                       const std::string& firmwarePath)
    : options_(options),
      board_(board),
      registration_(this),
      peripherals_(soc::kPeripherals.base, soc::kPeripherals.size, "peripheral window of the chip",
                   MemoryWindow::Access::None),
      ram_(kRamBase, kRamSize, "RAM window of the chip"),
      firmware_(firmwarePath),
      fiber_(kFirmwareStackSize, &NativeCore::fiberEntry, this),
      memory_(firmware_, fiber_, ram_),
      clock_(soc::Rcc::kHsiHz),
      chip_(clock_, memory_, notes_, options.lseFault),
      wiring_(chip_, board_, clock_),
      exceptions_(chip_.exceptions()),
      handlers_(soc::ExceptionController::kExceptionCount, nullptr),
      handlerLooked_(soc::ExceptionController::kExceptionCount, false) {
  if (firmware_.symbol("main") == nullptr) {
    throw std::runtime_error("the host firmware image '" + firmwarePath + "' defines no main()");
  }
  if (options.tickStartMs != 0 && firmware_.symbol("uwTick") == nullptr) {
    throw std::runtime_error("the host firmware image '" + firmwarePath +
                             "' has no uwTick: cannot start the millisecond counter at " +
                             std::to_string(options.tickStartMs) + " ms");
  }
  notes_.setContext([this] { return clock_.nowText() + ", " + where(caller_); });
  if (options.exceptionTrace != 0) exceptions_.startTrace(clock_, options.exceptionTrace);
  nextEvent_ = chip_.nextEvent();
}

NativeCore::~NativeCore() = default;

// ---- running

void NativeCore::runUntil(board::TimeUs time) {
  const soc::Ps target = time * soc::kPsPerUs;
  if (target < clock_.now() || (started_ && target == clock_.now())) return;
  const auto start = std::chrono::steady_clock::now();
  deadline_ = target;
  chip_.inputsChanged();  // the person may have pressed keys since
  if (!halted_) {
    started_ = true;
    fiber_.resume();
  }
  clock_.skipTo(target);  // a halted processor lets time pass
  catchUp();
  wallSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double NativeCore::speed() const {
  return wallSeconds_ > 0 ? static_cast<double>(clock_.now()) / 1e12 / wallSeconds_ : 0.0;
}

void NativeCore::fiberEntry(void* self) {
  static_cast<NativeCore*>(self)->resetPath();
}

// The reset handler's work that matters on the host: SystemInit, then main.
// The data and bss are the module's own, fresh from the load.
void NativeCore::resetPath() {
  if (auto systemInit = firmware_.function<void (*)()>("SystemInit")) systemInit();
  if (options_.tickStartMs != 0) {
    *static_cast<volatile std::uint32_t*>(firmware_.symbol("uwTick")) = options_.tickStartMs;
  }
  firmware_.function<int (*)()>("main")();
  stop("main() returned; on the chip the reset handler would loop for ever after it");
  leave();
}

void NativeCore::requireFiber(const char* what) const {
  if (!fiber_.running()) {
    std::fprintf(stderr, "native core: %s outside the firmware's own flow of control\n", what);
    std::abort();
  }
}

// The next event changes only by the events themselves and by register
// writes, which look it up again.
void NativeCore::advanceEvents() {
  chip_.advanceTo(clock_.now());
  nextEvent_ = chip_.nextEvent();
}

void NativeCore::spend(std::uint64_t cycles) {
  clock_.addCycles(cycles);
  catchUp();
  if (exceptions_.attention()) takeInterrupts();
  if (clock_.now() >= deadline_) yieldAtDeadline();
}

void NativeCore::yieldAtDeadline() {
  while (clock_.now() >= deadline_) fiber_.suspend();
}

// ---- the firmware's entry points

std::uint32_t NativeCore::read(std::uintptr_t address, unsigned size, const void* caller) {
  requireFiber("a register read");
  settleMaskedNops();
  caller_ = caller;
  std::uint32_t value = 0;
  std::string fault;
  try {
    catchUp();
    if (address > 0xFFFFFFFFU) throw soc::AccessError("not an address of the chip");
    value = chip_.bus().read(static_cast<std::uint32_t>(address), size);
    if (address == pollAddress_ && value == pollValue_) {
      if (++polls_ >= kIdlePolls) {
        polls_ = 0;
        clock_.skipTo(std::min(nextEvent_, deadline_));
      }
    } else {
      pollAddress_ = address;
      pollValue_ = value;
      polls_ = 0;
    }
  } catch (const std::exception& error) {
    fault = error.what();
  }
  if (!fault.empty()) {
    stop(fault + ": " + std::to_string(size) + "-byte read of " +
         soc::hex32(static_cast<std::uint32_t>(address)) + " (" +
         chip_.bus().describe(static_cast<std::uint32_t>(address)) + ") by " + where(caller));
    release(fault);
    leave();
  }
  spend(kAccessCycles);
  return value;
}

void NativeCore::write(std::uintptr_t address, unsigned size, std::uint32_t value, const void* caller) {
  requireFiber("a register write");
  settleMaskedNops();
  caller_ = caller;
  pollAddress_ = 0;
  std::string fault;
  try {
    catchUp();
    if (address > 0xFFFFFFFFU) throw soc::AccessError("not an address of the chip");
    chip_.bus().write(static_cast<std::uint32_t>(address), size, value);
    if (soc::Stm32f411::writeMaySchedule(static_cast<std::uint32_t>(address))) nextEvent_ = chip_.nextEvent();
  } catch (const std::exception& error) {
    fault = error.what();
  }
  if (!fault.empty()) {
    stop(fault + ": " + std::to_string(size) + "-byte write to " +
         soc::hex32(static_cast<std::uint32_t>(address)) + " (" +
         chip_.bus().describe(static_cast<std::uint32_t>(address)) + ") by " + where(caller));
    release(fault);
    leave();
  }
  spend(kAccessCycles);
}

// With interrupts masked nothing that the firmware could see changes while
// it runs NOPs, so their time is taken when it next acts (a register access,
// a change of the mask, a wait). A run too long to be a wait is a processor
// stopped for good, and the clock still shows when the run began.
void NativeCore::nop(const void* caller) {
  requireFiber("__NOP");
  caller_ = caller;
  if (!primask_) {
    spend(kNopCycles);
    return;
  }
  if (++maskedNops_ >= kStoppedNops) {
    stop("halted in " + firmware_.functionName(caller) + " with interrupts masked (spinning at " +
         firmware_.moduleAddress(caller) + ")");
    leave();
  }
}

void NativeCore::settleMaskedNops() {
  if (maskedNops_ == 0) return;
  const std::uint64_t cycles = maskedNops_ * kNopCycles;
  maskedNops_ = 0;
  spend(cycles);
}

// WFI sleeps until an interrupt is pending that could preempt the current
// priority, even one that PRIMASK keeps from being taken (PM0214 2.5.2).
void NativeCore::waitForInterrupt(const void* caller) {
  requireFiber("__WFI");
  settleMaskedNops();
  caller_ = caller;
  for (;;) {
    catchUp();
    if (wakeable()) break;
    const soc::Ps next = std::min(nextEvent_, deadline_);
    if (next > clock_.now()) clock_.skipTo(next);
    catchUp();
    if (wakeable()) break;
    yieldAtDeadline();
  }
  takeInterrupts();
  yieldAtDeadline();
}

void NativeCore::setInterruptsMasked(bool masked, const void* caller) {
  requireFiber(masked ? "__disable_irq" : "__enable_irq");
  settleMaskedNops();
  caller_ = caller;
  primask_ = masked;
  if (!masked) takeInterrupts();
}

// ---- interrupts

bool NativeCore::wakeable() const {
  const auto next = exceptions_.next();
  return next && exceptions_.preempts(*next, exceptions_.executionPriority(false, 0, false));
}

void NativeCore::takeInterrupts() {
  while (exceptions_.attention()) {
    const auto next = exceptions_.next();
    if (!next || !exceptions_.preempts(*next, exceptions_.executionPriority(primask_, 0, false))) return;
    if (stormTime_ != clock_.now()) {
      stormTime_ = clock_.now();
      stormCount_ = 0;
    }
    if (++stormCount_ > kStormLimit) {
      stop(soc::ExceptionController::handlerName(*next) +
           " is entered again and again at one instant: its interrupt source stays raised (the handler "
           "does not clear it)");
      leave();
    }
    runHandler(*next);
  }
}

void NativeCore::runHandler(int exception) {
  const auto index = static_cast<std::size_t>(exception);
  if (!handlerLooked_[index]) {
    const std::string name = soc::ExceptionController::handlerName(exception);
    handlers_[index] = name.empty() ? nullptr : firmware_.function<void (*)()>(name.c_str());
    handlerLooked_[index] = true;
  }
  void (*const handler)() = handlers_[index];
  if (handler == nullptr) {
    stop(soc::ExceptionController::name(exception) + " is enabled and pending, but the firmware defines no " +
         soc::ExceptionController::handlerName(exception) +
         ": on the chip it would run Default_Handler and loop for ever");
    leave();
  }
  const void* const interrupted = caller_;
  exceptions_.activate(exception);
  handler();
  exceptions_.deactivate(exception);
  caller_ = interrupted;
}

// ---- reports

// The processor stops for good: stop() records why, leave() abandons the
// fiber. Between them every temporary string of the message is gone, for
// nothing on the abandoned stack may own memory.
void NativeCore::stop(std::string why) {
  halted_ = true;
  haltReason_ = std::move(why) + " (at " + clock_.nowText() + ")";
}

void NativeCore::release(std::string& text) {
  text.clear();
  text.shrink_to_fit();
}

void NativeCore::leave() {
  fiber_.leave();
}

std::vector<std::string> NativeCore::diagnostics() const {
  std::vector<std::string> all = notes_.notes();
  if (halted_) all.push_back("halted: " + haltReason_);
  return all;
}

std::string NativeCore::where(const void* caller) const {
  return caller == nullptr ? std::string("the firmware") : firmware_.describe(caller);
}

}  // namespace native

// ---- C entry points of the firmware module

extern "C" {

std::uint32_t CHIP_BusRead(std::uintptr_t address, std::uint32_t size) {
  return native::NativeCore::current().read(address, size, __builtin_return_address(0));
}

void CHIP_BusWrite(std::uintptr_t address, std::uint32_t size, std::uint32_t value) {
  native::NativeCore::current().write(address, size, value, __builtin_return_address(0));
}

void __WFI(void) {
  native::NativeCore::current().waitForInterrupt(__builtin_return_address(0));
}

void __NOP(void) {
  native::NativeCore::current().nop(__builtin_return_address(0));
}

void __disable_irq(void) {
  native::NativeCore::current().setInterruptsMasked(true, __builtin_return_address(0));
}

void __enable_irq(void) {
  native::NativeCore::current().setInterruptsMasked(false, __builtin_return_address(0));
}

// Register accesses reach the model in program order: the barriers have
// nothing left to order.
void CHIP_DSB(void) {}
void CHIP_ISB(void) {}

}  // extern "C"
