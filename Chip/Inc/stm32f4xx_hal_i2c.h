// Inter-integrated circuit interface (RM0383 chapter 18).
#ifndef STM32F4XX_HAL_I2C_H
#define STM32F4XX_HAL_I2C_H

#include "stm32f4xx_hal_def.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint32_t ClockSpeed;  // SCL frequency in Hz, up to 400000
  uint32_t DutyCycle;   // I2C_DUTYCYCLE_x (fast mode)
  uint32_t OwnAddress1;
  uint32_t AddressingMode;   // I2C_ADDRESSINGMODE_x
  uint32_t DualAddressMode;  // I2C_DUALADDRESS_x
  uint32_t OwnAddress2;
  uint32_t GeneralCallMode;  // I2C_GENERALCALL_x
  uint32_t NoStretchMode;    // I2C_NOSTRETCH_x
} I2C_InitTypeDef;

typedef enum {
  HAL_I2C_STATE_RESET = 0x00U,
  HAL_I2C_STATE_READY = 0x20U,
  HAL_I2C_STATE_BUSY = 0x24U,
  HAL_I2C_STATE_ERROR = 0xE0U
} HAL_I2C_StateTypeDef;

typedef struct __I2C_HandleTypeDef {
  I2C_TypeDef* Instance;
  I2C_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile HAL_I2C_StateTypeDef State;
  volatile uint32_t ErrorCode;
} I2C_HandleTypeDef;

// I2C_CCR.DUTY, I2C_OAR1.ADDMODE (bit 14 is kept set by software),
// I2C_OAR2.ENDUAL, I2C_CR1.ENGC and NOSTRETCH (RM0383 18.6).
#define I2C_DUTYCYCLE_2 0x00000000U
#define I2C_DUTYCYCLE_16_9 0x00004000U
#define I2C_ADDRESSINGMODE_7BIT 0x00004000U
#define I2C_ADDRESSINGMODE_10BIT 0x0000C000U
#define I2C_DUALADDRESS_DISABLE 0x00000000U
#define I2C_DUALADDRESS_ENABLE 0x00000001U
#define I2C_GENERALCALL_DISABLE 0x00000000U
#define I2C_GENERALCALL_ENABLE 0x00000040U
#define I2C_NOSTRETCH_DISABLE 0x00000000U
#define I2C_NOSTRETCH_ENABLE 0x00000080U

HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef* hi2c);
void HAL_I2C_MspInit(I2C_HandleTypeDef* hi2c);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_I2C_H
