// The serial interfaces the board sets up but does not use: USART (RM0383
// chapter 19) and I2C (chapter 18). Their set-up is checked and written to
// the registers as the library would; no data moves.
#pragma once

#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

class SerialPorts {
 public:
  explicit SerialPorts(Chip& chip) : chip_(chip) {}

  HAL_StatusTypeDef uartInit(UART_HandleTypeDef* huart);
  HAL_StatusTypeDef i2cInit(I2C_HandleTypeDef* hi2c);

 private:
  Chip& chip_;
};

}  // namespace vchip
