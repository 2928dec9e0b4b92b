// The chip library's core: start-up of the flash interface and the
// interrupt controller, and the millisecond counter behind HAL_GetTick and
// HAL_Delay, advanced by the SysTick interrupt.
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_flash.h"

extern "C" {

volatile uint32_t uwTick = 0;
// An invalid priority until HAL_InitTick sets one (PM0214: 16 levels).
uint32_t uwTickPrio = 1U << __NVIC_PRIO_BITS;

// Prefetch and both flash caches on as configured (RM0383 3.5: they hide
// the wait states that the flash needs at 100 MHz), priority grouping 4
// (all four priority bits for preemption), SysTick at 1 kHz, then the
// application's hook.
HAL_StatusTypeDef HAL_Init(void) {
  constexpr uint32_t accelerators = (PREFETCH_ENABLE != 0U ? FLASH_ACR::PRFTEN : 0U) |
                                    (INSTRUCTION_CACHE_ENABLE != 0U ? FLASH_ACR::ICEN : 0U) |
                                    (DATA_CACHE_ENABLE != 0U ? FLASH_ACR::DCEN : 0U);
  FLASH->ACR |= accelerators;

  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  if (HAL_InitTick(TICK_INT_PRIORITY) != HAL_OK) return HAL_ERROR;
  HAL_MspInit();
  return HAL_OK;
}

// SysTick interrupts every millisecond at the current core clock, with the
// given priority. Called again after every clock change.
HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority) {
  if (TickPriority >= (1U << __NVIC_PRIO_BITS)) return HAL_ERROR;
  if (HAL_SYSTICK_Config(SystemCoreClock / 1000U) != 0U) return HAL_ERROR;
  HAL_NVIC_SetPriority(SysTick_IRQn, TickPriority, 0U);
  uwTickPrio = TickPriority;
  return HAL_OK;
}

__attribute__((weak)) void HAL_MspInit(void) {}

void HAL_IncTick(void) {
  uwTick = uwTick + 1U;
}

uint32_t HAL_GetTick(void) {
  return uwTick;
}

// Waits at least Delay milliseconds: the first tick may come at once, so
// one more is counted (5 gives 5 to 6 ms). The core sleeps between
// interrupts; every interrupt wakes it, the SysTick at the latest.
void HAL_Delay(uint32_t Delay) {
  const uint32_t start = HAL_GetTick();
  uint32_t wait = Delay;
  if (wait < HAL_MAX_DELAY) wait += 1U;
  while (HAL_GetTick() - start < wait) __WFI();
}

}  // extern "C"
