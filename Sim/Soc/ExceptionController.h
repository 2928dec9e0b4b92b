// The exception model of the Cortex-M4 (ARMv7-M): the NVIC's enables,
// pending and active states and priorities, the system handlers'
// priorities, priority grouping, and the choice of the next exception to
// take. Exception numbers as in the vector table: 2 NMI, 3 HardFault,
// 11 SVCall, 14 PendSV, 15 SysTick, 16 + n for IRQ n.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExceptionTrace.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class ExceptionController {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  static constexpr int kIrqCount = 86;  // STM32F411 (RM0383 table 37)
  static constexpr int kExceptionCount = 16 + kIrqCount;
  static constexpr int kNmi = 2;
  static constexpr int kHardFault = 3;
  static constexpr int kMemManage = 4;
  static constexpr int kBusFault = 5;
  static constexpr int kUsageFault = 6;
  static constexpr int kSvCall = 11;
  static constexpr int kDebugMonitor = 12;
  static constexpr int kPendSv = 14;
  static constexpr int kSysTick = 15;
  // Thread mode's execution priority: below every configurable priority.
  static constexpr int kThreadPriority = 256;

  static constexpr int irqException(int irq) { return 16 + irq; }
  // "SysTick", "IRQ 26 (TIM1_TRG_COM_TIM11)".
  static std::string name(int exception);
  // The handler's name in the vector table ("SysTick_Handler",
  // "DMA2_Stream0_IRQHandler"); empty for a reserved position.
  static std::string handlerName(int exception);

  ExceptionController();

  // ---- NVIC and SCB registers
  void setIrqEnabled(int irq, bool enabled);
  std::uint32_t enabledWord(int word) const;
  std::uint32_t pendingWord(int word) const;
  std::uint32_t activeWord(int word) const;
  bool pending(int exception) const { return test(pending_, exception); }
  void setPending(int exception);
  void clearPending(int exception);
  bool active(int exception) const { return test(active_, exception); }
  // A peripheral's level-sensitive request on an IRQ line; several sources
  // may share a line (TIM1's trigger events and TIM11 on IRQ 26).
  void setLine(int irq, unsigned source, bool level);
  std::uint8_t priorityByte(int exception) const { return priority_[exception]; }
  // Four priority bits are implemented, the upper half of the byte.
  void setPriorityByte(int exception, std::uint8_t value);
  unsigned priorityGrouping() const { return priGroup_; }  // AIRCR.PRIGROUP
  void setPriorityGrouping(unsigned code);
  // SHCSR's MEMFAULTENA, BUSFAULTENA, USGFAULTENA.
  void setFaultHandlerEnabled(int exception, bool enabled);

  // ---- Taking exceptions
  int priority(int exception) const;       // -2, -1 or the priority byte
  int groupPriority(int exception) const;  // the part that decides preemption
  // The current execution priority: the active exceptions' and the masks'.
  int executionPriority(bool primask, std::uint32_t basepri, bool faultmask) const;
  // The enabled pending exception that comes next: highest priority, then
  // lowest number; empty if none.
  std::optional<int> next() const;
  bool preempts(int exception, int executionPriority) const {
    return groupPriority(exception) < executionPriority;
  }
  void activate(int exception);
  void deactivate(int exception);
  int activeException() const { return nesting_.empty() ? 0 : nesting_.back(); }
  std::size_t nestingDepth() const { return nesting_.size(); }
  bool anyIrqPending() const;
  // The best group priority among the enabled IRQs (kThreadPriority if none).
  int bestEnabledIrqPriority() const;

  // True while some enabled exception is pending: the processor looks at
  // block boundaries only then.
  bool attention() const { return attention_; }

  // ---- The exception trace: off until started; then every activate and
  // deactivate is an entry and an exit at the clock's time, the last
  // `capacity` kept.
  void startTrace(const VirtualClock& clock, std::size_t capacity);
  const ExceptionTrace* trace() const { return trace_.get(); }
  // While muted the trace keeps nothing: a stretch of the run it holds
  // already is being run again (a step back in time).
  void muteTrace(bool muted) { traceMuted_ = muted; }

 private:
  // One bit per exception number, in two words.
  using Bits = std::array<std::uint64_t, 2>;
  static bool test(const Bits& bits, int n) { return (bits[n >> 6] >> (n & 63)) & 1U; }
  static void set(Bits& bits, int n, bool value) {
    const std::uint64_t bit = std::uint64_t{1} << (n & 63);
    bits[n >> 6] = value ? bits[n >> 6] | bit : bits[n >> 6] & ~bit;
  }
  static std::uint32_t irqWord(const Bits& bits, int index);
  void update();

  Bits enabled_{};
  Bits pending_{};
  Bits active_{};
  std::array<std::uint8_t, kExceptionCount> priority_{};
  std::array<std::uint32_t, kIrqCount> lineSources_{};
  std::vector<int> nesting_;
  unsigned priGroup_ = 0;
  bool attention_ = false;
  std::unique_ptr<ExceptionTrace> trace_;
  bool traceMuted_ = false;
};

}  // namespace soc
