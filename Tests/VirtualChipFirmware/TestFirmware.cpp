/*
 * Holds what the small test firmwares share: the globals through which a host test picks a program
 * and reads its results, the tick and error handlers, and set-up helpers for pins, clock and
 * timers. A helper whose oscillator, clock or timer call is refused ends in Error_Handler.
 * testTimer leaves the timer stopped, so the caller starts it.
 */
#include "TestFirmware.h"

extern "C" {

// C linkage keeps the names plain for look-up by the host, and volatile makes the firmware reread
// what is changed from outside.
volatile int testProgram = 0;
volatile char testLog[256];
volatile int testLogLength = 0;
volatile uint32_t testValues[8];
volatile bool testLogSysTick = false;

void Error_Handler(void) {
  __disable_irq();
  for (;;) {
    __NOP();
  }
}

void SysTick_Handler(void) {
  // Without this count HAL_Delay would never end.
  HAL_IncTick();
  if (testLogSysTick) testLogEvent('S');
}

}  // extern "C"

void testLogEvent(char event) {
  // Events past 256 are dropped, and the log has no terminator.
  if (testLogLength < static_cast<int>(sizeof testLog)) {
    testLog[testLogLength] = event;
    testLogLength = testLogLength + 1;
  }
}

void testOutputs(GPIO_TypeDef* port, uint16_t pins) {
  if (port == GPIOA) __HAL_RCC_GPIOA_CLK_ENABLE();
  if (port == GPIOB) __HAL_RCC_GPIOB_CLK_ENABLE();
  if (port == GPIOC) __HAL_RCC_GPIOC_CLK_ENABLE();
  // Written before the pins become outputs, so they start low.
  HAL_GPIO_WritePin(port, pins, GPIO_PIN_RESET);
  GPIO_InitTypeDef init = {};
  init.Pin = pins;
  init.Mode = GPIO_MODE_OUTPUT_PP;
  init.Pull = GPIO_NOPULL;
  init.Speed = GPIO_SPEED_FREQ_LOW;
  HAL_GPIO_Init(port, &init);
}

void testToggle(GPIO_TypeDef* port, uint16_t pin) {
  // Reads the output register, since HAL_GPIO_ReadPin on an output counts as a fault.
  HAL_GPIO_WritePin(port, pin, (port->ODR & pin) != 0 ? GPIO_PIN_RESET : GPIO_PIN_SET);
}

void testClock100MHz(void) {
  RCC_OscInitTypeDef oscillators = {};
  oscillators.OscillatorType = RCC_OSCILLATORTYPE_HSI;
  oscillators.HSIState = RCC_HSI_ON;
  oscillators.HSICalibrationValue = RCC_HSICALIBRATION_DEFAULT;
  oscillators.PLL.PLLState = RCC_PLL_ON;
  oscillators.PLL.PLLSource = RCC_PLLSOURCE_HSI;
  oscillators.PLL.PLLM = 8;
  oscillators.PLL.PLLN = 100;
  oscillators.PLL.PLLP = RCC_PLLP_DIV2;
  oscillators.PLL.PLLQ = 4;
  __HAL_RCC_PWR_CLK_ENABLE();
  __HAL_PWR_VOLTAGESCALING_CONFIG(PWR_REGULATOR_VOLTAGE_SCALE1);
  if (HAL_RCC_OscConfig(&oscillators) != HAL_OK) Error_Handler();
  RCC_ClkInitTypeDef clocks = {};
  clocks.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clocks.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clocks.AHBCLKDivider = RCC_SYSCLK_DIV1;
  clocks.APB1CLKDivider = RCC_HCLK_DIV2;
  clocks.APB2CLKDivider = RCC_HCLK_DIV1;
  if (HAL_RCC_ClockConfig(&clocks, FLASH_LATENCY_3) != HAL_OK) Error_Handler();
}

void testTimer(TIM_HandleTypeDef* htim, TIM_TypeDef* instance, uint32_t prescaler, uint32_t period) {
  // TIM11's line is the default; the other timers replace it below.
  IRQn_Type line = TIM1_TRG_COM_TIM11_IRQn;
  if (instance == TIM11) RCC->APB2ENR |= 1UL << 18;
  if (instance == TIM10) {
    RCC->APB2ENR |= 1UL << 17;
    line = TIM1_UP_TIM10_IRQn;
  }
  if (instance == TIM9) {
    RCC->APB2ENR |= 1UL << 16;
    line = TIM1_BRK_TIM9_IRQn;
  }
  htim->Instance = instance;
  htim->Init.Prescaler = prescaler;
  htim->Init.CounterMode = TIM_COUNTERMODE_UP;
  htim->Init.Period = period;
  htim->Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim->Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  if (HAL_TIM_Base_Init(htim) != HAL_OK) Error_Handler();
  HAL_NVIC_SetPriority(line, 0, 0);
  HAL_NVIC_EnableIRQ(line);
}
