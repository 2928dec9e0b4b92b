// The core's interrupt controller, system timer and coprocessor access
// (PM0214 chapter 4). Priorities use the four implemented bits, the upper
// half of each priority byte (PM0214 4.3.7).
#include "stm32f4xx_hal.h"

#include "f411_core.h"

namespace {

constexpr uint32_t kPriorityShift = 8U - __NVIC_PRIO_BITS;
constexpr uint32_t kLowestPriority = (1U << __NVIC_PRIO_BITS) - 1U;

// The grouping in force, as the PRIGROUP code 0..7 (PM0214 table 51: code 3
// and below leave all four bits to the preemption priority).
uint32_t priorityGroup() {
  return (SCB->AIRCR & SCB_AIRCR::PRIGROUP_Msk) >> SCB_AIRCR::PRIGROUP_Pos;
}

// The priority byte for a preemption priority and a sub-priority under the
// current grouping; out-of-range values are cut to their field.
uint8_t encodePriority(uint32_t preempt, uint32_t sub) {
  const uint32_t group = priorityGroup();
  const uint32_t preemptBits = (7U - group) > __NVIC_PRIO_BITS ? __NVIC_PRIO_BITS : 7U - group;
  const uint32_t subBits = __NVIC_PRIO_BITS - preemptBits;
  const uint32_t value = ((preempt & ((1U << preemptBits) - 1U)) << subBits) | (sub & ((1U << subBits) - 1U));
  return static_cast<uint8_t>(value << kPriorityShift);
}

void setPriorityByte(IRQn_Type irqn, uint8_t priority) {
  if (irqn >= 0) {
    NVIC->IP[static_cast<uint32_t>(irqn)] = priority;
  } else {
    // System handlers 4..15 in SHPR1..3, one byte each from exception 4 on.
    SCB->SHP[(static_cast<uint32_t>(irqn) & 0xFU) - 4U] = priority;
  }
}

}  // namespace

extern "C" {

void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup) {
  const uint32_t aircr = SCB->AIRCR & ~(SCB_AIRCR::VECTKEY_Msk | SCB_AIRCR::PRIGROUP_Msk);
  SCB->AIRCR =
      aircr | SCB_AIRCR::VECTKEY | ((PriorityGroup << SCB_AIRCR::PRIGROUP_Pos) & SCB_AIRCR::PRIGROUP_Msk);
}

void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority) {
  setPriorityByte(IRQn, encodePriority(PreemptPriority, SubPriority));
}

// The set-enable and clear-enable registers take a 1 per line and ignore
// zeros, so no read-modify-write is needed (PM0214 4.3.2, 4.3.3).
void HAL_NVIC_EnableIRQ(IRQn_Type IRQn) {
  if (IRQn < 0) return;
  const uint32_t n = static_cast<uint32_t>(IRQn);
  NVIC->ISER[n >> 5] = 1U << (n & 0x1FU);
}

// SysTick from the processor clock, interrupting every TicksNumb cycles;
// 1 if the count does not fit the 24-bit reload value (PM0214 4.5.2).
uint32_t HAL_SYSTICK_Config(uint32_t TicksNumb) {
  if (TicksNumb == 0U || TicksNumb - 1U > STK_LOAD::RELOAD_Msk) return 1U;
  SysTick->LOAD = TicksNumb - 1U;
  setPriorityByte(SysTick_IRQn, static_cast<uint8_t>(kLowestPriority << kPriorityShift));
  SysTick->VAL = 0U;  // any write clears the counter and COUNTFLAG
  SysTick->CTRL = STK_CTRL::CLKSOURCE | STK_CTRL::TICKINT | STK_CTRL::ENABLE;
  return 0U;
}

// CP10 and CP11 to full access; the barriers make sure that no FP
// instruction after the return runs before the grant (PM0214 4.6.1).
void SCB_GrantFpuAccess(void) {
  SCB->CPACR |= SCB_CPACR::CP10_FULL | SCB_CPACR::CP11_FULL;
  CHIP_DSB();
  CHIP_ISB();
}

}  // extern "C"
