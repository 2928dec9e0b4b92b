/*
 * Requests arrive through setPending() or setLine() and are kept as one bit per exception, beside
 * the enabled and active bits. update() condenses pending and enabled into attention_, which lets
 * next() return at once when there is nothing to choose. The caller weighs the choice of next()
 * against executionPriority() with preempts(), then reports the handler's start with activate()
 * and its end with deactivate(). These two keep nesting_, the stack of running handlers from which
 * the execution priority is computed.
 */
#include "ExceptionController.h"

#include <algorithm>

#include "StateArchive.h"
#include "f411_core_fields.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// The exception numbers are the vector table's: 16 + the device header's
// IRQn. The model's header keeps its own names so that its users do not get
// the device header's block macros (TIM1, RCC, ...); these tie them together.
static_assert(ExceptionController::kIrqCount == CHIP_DEVICE_IRQ_COUNT);
// The device header numbers system exceptions below zero: SysTick_IRQn is -1, which gives 15.
static_assert(ExceptionController::kNmi == 16 + NonMaskableInt_IRQn);
static_assert(ExceptionController::kHardFault == 16 + HardFault_IRQn);
static_assert(ExceptionController::kMemManage == 16 + MemoryManagement_IRQn);
static_assert(ExceptionController::kBusFault == 16 + BusFault_IRQn);
static_assert(ExceptionController::kUsageFault == 16 + UsageFault_IRQn);
static_assert(ExceptionController::kSvCall == 16 + SVCall_IRQn);
static_assert(ExceptionController::kDebugMonitor == 16 + DebugMonitor_IRQn);
static_assert(ExceptionController::kPendSv == 16 + PendSV_IRQn);
static_assert(ExceptionController::kSysTick == 16 + SysTick_IRQn);

// PRIGROUP 3 gives 0x0F, leaving the upper four bits as group priority. PRIGROUP 7 gives 0xFF, so
// all configurable priorities fall into one group and none preempts another.
constexpr std::uint32_t kPrioritySubBitsOf(unsigned priGroup) {
  // PRIGROUP n: bits [n:0] of a priority are the sub-priority (PM0214 4.4.5).
  return (2U << priGroup) - 1U;
}

// Vector-table names of the STM32F411's interrupts (the device header's
// list), for reports; reserved positions are empty.
constexpr std::array<const char*, ExceptionController::kIrqCount> irqNames() {
  std::array<const char*, ExceptionController::kIrqCount> names{};
  // Reserved positions need an empty string, not a null pointer, because name() and handlerName()
  // read the first character.
  for (auto& name : names) name = "";
#define CHIP_IRQ_NAME(name, number) names[number] = #name;
  CHIP_DEVICE_IRQS(CHIP_IRQ_NAME)
#undef CHIP_IRQ_NAME
  return names;
}
constexpr std::array<const char*, ExceptionController::kIrqCount> kIrqNames = irqNames();

}  // namespace

std::string ExceptionController::name(int exception) {
  switch (exception) {
    case 1:
      return "Reset";
    case kNmi:
      return "NMI";
    case kHardFault:
      return "HardFault";
    case kMemManage:
      return "MemManage";
    case kBusFault:
      return "BusFault";
    case kUsageFault:
      return "UsageFault";
    case kSvCall:
      return "SVCall";
    case kDebugMonitor:
      return "DebugMonitor";
    case kPendSv:
      return "PendSV";
    case kSysTick:
      return "SysTick";
    default:
      break;
  }
  if (exception >= 16 && exception < kExceptionCount) {
    const int irq = exception - 16;
    const char* irqName = kIrqNames[static_cast<std::size_t>(irq)];
    std::string text = "IRQ " + std::to_string(irq);
    if (*irqName != '\0') text += std::string(" (") + irqName + ")";
    return text;
  }
  return "exception " + std::to_string(exception);
}

// These are the handler symbols of the vector table, which differ from name() in places, such as
// SVC_Handler for SVCall. Reset and unknown numbers give an empty string.
std::string ExceptionController::handlerName(int exception) {
  switch (exception) {
    case kNmi:
      return "NMI_Handler";
    case kHardFault:
      return "HardFault_Handler";
    case kMemManage:
      return "MemManage_Handler";
    case kBusFault:
      return "BusFault_Handler";
    case kUsageFault:
      return "UsageFault_Handler";
    case kSvCall:
      return "SVC_Handler";
    case kDebugMonitor:
      return "DebugMon_Handler";
    case kPendSv:
      return "PendSV_Handler";
    case kSysTick:
      return "SysTick_Handler";
    default:
      break;
  }
  if (exception >= 16 && exception < kExceptionCount) {
    const char* irqName = kIrqNames[static_cast<std::size_t>(exception - 16)];
    if (*irqName != '\0') return std::string(irqName) + "_IRQHandler";
  }
  return {};
}

// MemManage, BusFault, UsageFault and the IRQs start disabled, until setFaultHandlerEnabled() or
// setIrqEnabled() turns them on.
ExceptionController::ExceptionController() {
  // The system exceptions that cannot be disabled.
  for (int exception : {kNmi, kHardFault, kSvCall, kDebugMonitor, kPendSv, kSysTick})
    set(enabled_, exception, true);
}

// Must follow every change to pending_ or enabled_, since next() trusts attention_ and would
// otherwise overlook a request. Priorities and masks play no part, so attention_ can be true while
// nothing may preempt.
void ExceptionController::update() {
  attention_ = ((pending_[0] & enabled_[0]) | (pending_[1] & enabled_[1])) != 0;
}

// Disabling an IRQ leaves its pending bit alone, so the request can still be taken once the IRQ is
// enabled again.
void ExceptionController::setIrqEnabled(int irq, bool enabled) {
  set(enabled_, irqException(irq), enabled);
  update();
}

// Bit 3 of word 1 is IRQ 35, exception 51. Word 2 ends at IRQ 85, and its bits from 22 up read 0.
std::uint32_t ExceptionController::irqWord(const Bits& bits, int index) {
  std::uint32_t value = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const int irq = index * 32 + bit;
    if (irq < kIrqCount && test(bits, irqException(irq))) value |= 1U << bit;
  }
  return value;
}

std::uint32_t ExceptionController::enabledWord(int index) const {
  return irqWord(enabled_, index);
}
std::uint32_t ExceptionController::pendingWord(int index) const {
  return irqWord(pending_, index);
}
std::uint32_t ExceptionController::activeWord(int index) const {
  return irqWord(active_, index);
}

void ExceptionController::setPending(int exception) {
  set(pending_, exception, true);
  update();
}

void ExceptionController::clearPending(int exception) {
  // A level-sensitive request still asserted pends again at once.
  if (exception >= 16 && lineSources_[static_cast<std::size_t>(exception - 16)] != 0) return;
  set(pending_, exception, false);
  update();
}

// Each source owns one bit, so it must be below 32, and the line stays asserted until the last
// source drops. A second source rising while the first is still high pends the IRQ again.
void ExceptionController::setLine(int irq, unsigned source, bool level) {
  std::uint32_t& sources = lineSources_[static_cast<std::size_t>(irq)];
  const std::uint32_t bit = 1U << source;
  const bool rising = level && (sources & bit) == 0;
  sources = level ? sources | bit : sources & ~bit;
  // A new request pends the line; one that stays asserted pends it again
  // only when its handler returns (deactivate).
  if (rising) setPending(irqException(irq));
}

void ExceptionController::setPriorityByte(int exception, std::uint8_t value) {
  priority_[exception] = static_cast<std::uint8_t>(value & NVIC_IPR::PRI_Msk);
}

void ExceptionController::setPriorityGrouping(unsigned code) {
  priGroup_ = code & (SCB_AIRCR::PRIGROUP_Msk >> SCB_AIRCR::PRIGROUP_Pos);
}

void ExceptionController::setFaultHandlerEnabled(int exception, bool enabled) {
  set(enabled_, exception, enabled);
  update();
}

int ExceptionController::priority(int exception) const {
  if (exception == kNmi) return -2;
  if (exception == kHardFault) return -1;
  return priority_[exception];
}

int ExceptionController::groupPriority(int exception) const {
  const int value = priority(exception);
  // The fixed negative priorities must skip the masking, which would turn them into positive
  // numbers. As an example of the masking, byte 0x60 with PRIGROUP 5 loses its low six bits and
  // becomes 0x40.
  if (value < 0) return value;
  return static_cast<int>(static_cast<std::uint32_t>(value) & ~kPrioritySubBitsOf(priGroup_) & 0xFFU);
}

int ExceptionController::executionPriority(bool primask, std::uint32_t basepri, bool faultmask) const {
  int level = kThreadPriority;
  // The whole stack is searched, not just its top, because priorities can be rewritten while
  // handlers are active.
  for (int exception : nesting_) level = std::min(level, groupPriority(exception));
  const std::uint32_t mask = basepri & CORE_BASEPRI::BASEPRI_Msk;
  // A BASEPRI of 0 masks nothing. Otherwise exceptions of the same group priority are held back
  // too, since preempts() asks for a strictly lower number.
  if (mask != 0) level = std::min(level, static_cast<int>(mask & ~kPrioritySubBitsOf(priGroup_)));
  // Level 0 still lets HardFault and NMI through; level -1 leaves only NMI.
  if (primask) level = std::min(level, 0);
  if (faultmask) level = std::min(level, -1);
  return level;
}

std::optional<int> ExceptionController::next() const {
  if (!attention_) return std::nullopt;
  std::optional<int> best;
  for (int word = 0; word < 2; ++word) {
    std::uint64_t candidates =
        pending_[static_cast<std::size_t>(word)] & enabled_[static_cast<std::size_t>(word)];
    while (candidates != 0) {
      const int exception = word * 64 + __builtin_ctzll(candidates);
      candidates &= candidates - 1;
      // The full priority is compared, so the sub-priority orders waiting exceptions although it
      // never causes preemption. Numbers come in ascending order, and the strict comparison leaves
      // a tie to the lower one.
      if (!best || priority(exception) < priority(*best)) best = exception;
    }
  }
  return best;
}

// Clearing the pending bit at entry lets a request that comes during the handler pend it for
// another run.
void ExceptionController::activate(int exception) {
  set(pending_, exception, false);
  set(active_, exception, true);
  nesting_.push_back(exception);
  update();
  if (trace_ && !traceMuted_) trace_->record(exception, ExceptionEvent::Kind::Entry);
}

void ExceptionController::deactivate(int exception) {
  set(active_, exception, false);
  auto it = std::find(nesting_.rbegin(), nesting_.rend(), exception);
  // The search runs from the innermost handler outwards, and the expression turns the reverse
  // iterator into a forward one at the same element. The exception need not be on top of the
  // stack.
  if (it != nesting_.rend()) nesting_.erase(std::next(it).base());
  // A level-sensitive request still asserted at the return pends again.
  if (exception >= 16 && lineSources_[static_cast<std::size_t>(exception - 16)] != 0)
    set(pending_, exception, true);
  update();
  if (trace_ && !traceMuted_) trace_->record(exception, ExceptionEvent::Kind::Exit);
}

// The trace refers to the clock, which must outlive it. Starting again replaces the trace and
// drops its events.
void ExceptionController::startTrace(const VirtualClock& clock, std::size_t capacity) {
  trace_ = std::make_unique<ExceptionTrace>(clock, capacity);
}

// Disabled IRQs count as well, unlike in attention_.
bool ExceptionController::anyIrqPending() const {
  for (int exception = 16; exception < kExceptionCount; ++exception) {
    if (test(pending_, exception)) return true;
  }
  return false;
}

int ExceptionController::bestEnabledIrqPriority() const {
  int best = kThreadPriority;
  for (int exception = 16; exception < kExceptionCount; ++exception) {
    if (test(enabled_, exception)) best = std::min(best, groupPriority(exception));
  }
  return best;
}

void ExceptionController::archive(state::Archive& archive) {
  // The trace is not part of the saved state, so loading leaves its events as they are.
  archive(enabled_, pending_, active_, priority_, lineSources_, nesting_, priGroup_, attention_);
}

}  // namespace soc
