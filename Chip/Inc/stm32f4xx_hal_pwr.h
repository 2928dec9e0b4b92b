// Power controller (RM0383 chapter 5).
#ifndef STM32F4XX_HAL_PWR_H
#define STM32F4XX_HAL_PWR_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

// PWR_CR.VOS values, in place (bits 15:14).
#define PWR_REGULATOR_VOLTAGE_SCALE1 0x0000C000U
#define PWR_REGULATOR_VOLTAGE_SCALE2 0x00008000U
#define PWR_REGULATOR_VOLTAGE_SCALE3 0x00004000U

// Replaces both VOS bits and keeps the rest of CR, so scale must have no bits outside 15:14. The
// read back waits for the write to arrive. The PWR clock must already be on.
static inline void PWR_SetVoltageScaling(uint32_t scale) {
  PWR->CR = (PWR->CR & ~0x0000C000U) | scale;
  (void)PWR->CR;
}
#define __HAL_PWR_VOLTAGESCALING_CONFIG(__REGULATOR__) PWR_SetVoltageScaling(__REGULATOR__)

void HAL_PWR_EnableBkUpAccess(void);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_PWR_H
