// Core services of the chip library: interrupt controller, system timer and
// the processor intrinsics the firmware uses. These are functions on every
// target, so the core's register blocks are never touched by firmware code.
#ifndef STM32F4XX_HAL_CORTEX_H
#define STM32F4XX_HAL_CORTEX_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

// Priority grouping: the value written to SCB AIRCR.PRIGROUP (PM0214 4.4.5).
#define NVIC_PRIORITYGROUP_0 0x00000007U  // 0 bits preemption, 4 bits sub-priority
#define NVIC_PRIORITYGROUP_1 0x00000006U
#define NVIC_PRIORITYGROUP_2 0x00000005U
#define NVIC_PRIORITYGROUP_3 0x00000004U
#define NVIC_PRIORITYGROUP_4 0x00000003U  // 4 bits preemption, 0 bits sub-priority

#define __NVIC_PRIO_BITS 4U

void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup);
void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority);
void HAL_NVIC_EnableIRQ(IRQn_Type IRQn);
uint32_t HAL_SYSTICK_Config(uint32_t TicksNumb);

// Processor intrinsics (PRIMASK, NOP, WFI) and the coprocessor grant.
void __disable_irq(void);
void __enable_irq(void);
void __NOP(void);
void __WFI(void);
void SCB_GrantFpuAccess(void);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_CORTEX_H
