// External interrupt/event controller (RM0383 chapter 10). The GPIO set-up
// programs the lines; nothing else of this module is used.
#ifndef STM32F4XX_HAL_EXTI_H
#define STM32F4XX_HAL_EXTI_H

#include "stm32f4xx_hal_def.h"

#endif  // STM32F4XX_HAL_EXTI_H
