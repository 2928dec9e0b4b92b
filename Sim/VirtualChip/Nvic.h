// The core's interrupt controller as the firmware meets it: priority
// grouping, a 4-bit priority per exception, enables and pending bits for
// the device interrupts, and the choice of what to take next. Exceptions
// are numbered as in the vector table: 15 = SysTick, 16 + n = IRQ n.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vchip {

inline constexpr int kSysTickException = 15;
inline constexpr int kDeviceIrqCount = 86;
inline constexpr int kExceptionCount = 16 + kDeviceIrqCount;

inline constexpr int exceptionOf(int irqn) {
  return 16 + irqn;
}

class Nvic {
 public:
  Nvic();

  // AIRCR.PRIGROUP, 0..7 (PM0214 4.4.5).
  void setGrouping(std::uint32_t prigroup) { prigroup_ = prigroup & 7U; }
  std::uint32_t grouping() const { return prigroup_; }
  // The 4-bit priority made of a preemption and a sub-priority under the
  // current grouping; bits that the grouping has no room for are dropped.
  std::uint8_t encode(std::uint32_t preempt, std::uint32_t sub) const;

  void setPriority(int exception, std::uint8_t priority) { priority_[exception] = priority & 0x0FU; }
  std::uint8_t priority(int exception) const { return priority_[exception]; }

  void enable(int irqn);
  void disable(int irqn);
  bool enabled(int irqn) const { return enabled_[irqn]; }
  const std::vector<int>& enabledIrqs() const { return enabledList_; }

  void setPending(int exception) { pending_[exception] = true; }
  void clearPending(int exception) { pending_[exception] = false; }
  bool pending(int exception) const { return pending_[exception]; }

  // The exception to take among `candidates` (pending and enabled): the
  // lowest priority value, then the lowest exception number.
  static bool before(const Nvic& nvic, int a, int b) {
    return nvic.priority_[a] != nvic.priority_[b] ? nvic.priority_[a] < nvic.priority_[b] : a < b;
  }

 private:
  std::uint32_t prigroup_ = 0;
  std::array<std::uint8_t, kExceptionCount> priority_{};
  std::array<bool, kExceptionCount> pending_{};
  std::array<bool, kDeviceIrqCount> enabled_{};
  std::vector<int> enabledList_;
};

}  // namespace vchip
