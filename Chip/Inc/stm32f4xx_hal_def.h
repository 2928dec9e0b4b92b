// Common definitions of the chip library: status codes, lock, helpers.
#ifndef STM32F4XX_HAL_DEF_H
#define STM32F4XX_HAL_DEF_H

#include <stddef.h>
#include <stdint.h>

#include "stm32f4xx.h"

typedef enum { HAL_OK = 0x00U, HAL_ERROR = 0x01U, HAL_BUSY = 0x02U, HAL_TIMEOUT = 0x03U } HAL_StatusTypeDef;

typedef enum { HAL_UNLOCKED = 0x00U, HAL_LOCKED = 0x01U } HAL_LockTypeDef;

#define HAL_MAX_DELAY 0xFFFFFFFFU

// Links a peripheral handle and its DMA handle both ways.
#define __HAL_LINKDMA(__HANDLE__, __PPP_DMA_FIELD__, __DMA_HANDLE__) \
  do {                                                               \
    (__HANDLE__)->__PPP_DMA_FIELD__ = &(__DMA_HANDLE__);             \
    (__DMA_HANDLE__).Parent = (__HANDLE__);                          \
  } while (0)

#define UNUSED(X) (void)(X)

#endif  // STM32F4XX_HAL_DEF_H
