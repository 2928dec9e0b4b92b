// Internals shared by the modules of the register-level chip library: the
// millisecond counter, bounded waits on hardware flags, and handle locks.
#ifndef F411_CHIP_H
#define F411_CHIP_H

#include <stdint.h>

#include "stm32f4xx_hal.h"

extern "C" {
// The millisecond counter behind HAL_GetTick, advanced by SysTick_Handler
// through HAL_IncTick; and the SysTick priority that HAL_InitTick set, kept
// for re-arming the tick after a clock change.
extern volatile uint32_t uwTick;
extern uint32_t uwTickPrio;
}

namespace f411 {

// Time-outs of the flag waits, in milliseconds of the tick. The oscillators
// and the PLL are ready within microseconds (datasheet: HSI 2 us, PLL
// 100 us); a time-out means a fault, not a slow part.
constexpr uint32_t kOscillatorTimeoutMs = 2;  // HSI, LSI, PLL on or off
constexpr uint32_t kClockSwitchTimeoutMs = 5000;
constexpr uint32_t kBackupAccessTimeoutMs = 2;  // PWR_CR.DBP read-back
constexpr uint32_t kRtcTimeoutMs = 1000;        // RTC init mode, shadow sync
constexpr uint32_t kDmaTimeoutMs = 5;           // a stream's EN to read 0

// Polls until (reg & mask) == expected, for at most timeoutMs of the
// millisecond tick; true when the bits arrived. Only for thread mode: inside
// an interrupt at SysTick's priority the tick stands still (use
// waitForBitsPolls there).
inline bool waitForBits(const chip_reg32_t& reg, uint32_t mask, uint32_t expected, uint32_t timeoutMs) {
  const uint32_t start = HAL_GetTick();
  while ((reg & mask) != expected) {
    // One more look after the time-out, in case this loop was interrupted
    // for longer than the time-out just before the bits arrived.
    if (HAL_GetTick() - start > timeoutMs) return (reg & mask) == expected;
    __NOP();
  }
  return true;
}

// Polls until (reg & mask) == expected, at most `polls` times; for waits in
// interrupt handlers, where the tick does not advance.
inline bool waitForBitsPolls(const chip_reg32_t& reg, uint32_t mask, uint32_t expected, uint32_t polls) {
  for (uint32_t i = 0; i < polls; ++i) {
    if ((reg & mask) == expected) return true;
    __NOP();
  }
  return (reg & mask) == expected;
}

// Spins for about `us` microseconds at the current core clock; each pass
// takes at least one cycle, so the wait is never shorter than asked.
inline void spinMicroseconds(uint32_t us) {
  uint32_t passes = us * (SystemCoreClock / 1000000U);
  while (passes-- != 0U) __NOP();
}

// The library's handle lock: calls on one handle do not overlap.
inline bool tryLock(HAL_LockTypeDef& lock) {
  if (lock == HAL_LOCKED) return false;
  lock = HAL_LOCKED;
  return true;
}

inline void unlock(HAL_LockTypeDef& lock) {
  lock = HAL_UNLOCKED;
}

// One read-modify-write of a register: the bits of `clear` cleared, those of
// `set` set.
inline void modify(chip_reg32_t& reg, uint32_t clear, uint32_t set) {
  reg = (reg & ~clear) | set;
}

}  // namespace f411

#endif  // F411_CHIP_H
