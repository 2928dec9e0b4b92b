// The board's set-up calls, made with the same arguments as the firmware's
// start-up (main: SystemClock_Config, MX_*_Init; the peripheral hooks), so
// that the tests see the registers the way the firmware leaves them.
#pragma once

#include <vector>

#include "stm32f4xx_hal.h"

namespace f411test {

struct Board {
  ADC_HandleTypeDef hadc1{};
  DMA_HandleTypeDef hdma_adc1{};
  TIM_HandleTypeDef htim1{};
  TIM_HandleTypeDef htim11{};
  UART_HandleTypeDef huart2{};
  I2C_HandleTypeDef hi2c1{};
  RTC_HandleTypeDef hrtc{};
};

// The board whose handles the hooks below configure; a fresh one per test.
Board& board();
void resetBoard();

// What the library's callbacks and hooks were called with.
struct Calls {
  std::vector<const TIM_HandleTypeDef*> periodElapsed;
  std::vector<const ADC_HandleTypeDef*> conversionComplete;
  std::vector<const ADC_HandleTypeDef*> conversionHalfComplete;
  std::vector<const ADC_HandleTypeDef*> adcError;
  uint32_t groupingSeenByMspInit = 0xFFFFFFFFU;
};
Calls& calls();

HAL_StatusTypeDef systemClockConfig();
void gpioInit();
void dmaInit();
HAL_StatusTypeDef usart2Init();
HAL_StatusTypeDef tim1Init();
HAL_StatusTypeDef adc1Init();
HAL_StatusTypeDef i2c1Init();
HAL_StatusTypeDef tim11Init();
HAL_StatusTypeDef rtcInit();

// HAL_GPIO_Init and an interrupt line at priority 0/0, as the hooks use them.
void initPins(GPIO_TypeDef* port, uint32_t pins, uint32_t mode, uint32_t pull, uint32_t speed,
              uint32_t alternate);
void enableLine(IRQn_Type line);

// HAL_Init, the clock and every set-up call of the firmware, in its order;
// the first failing status.
HAL_StatusTypeDef startUp();

}  // namespace f411test
