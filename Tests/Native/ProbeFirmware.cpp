// A small firmware for the native core's tests: main() takes the path that
// the probe selected (PROBE) before power-on, each one a misuse the chip
// model reports.
#include "stm32f4xx_hal.h"

extern "C" {

volatile uint32_t probe = 0;  // set by the test before main runs
volatile uint32_t probeResult = 0;

void writeWithClockOff(void) {
  GPIOA->MODER = 0x1U;
}

void readUnmodelledTimer(void) {
  probeResult = reinterpret_cast<TIM_TypeDef*>(TIM2_BASE)->CNT;
}

void rawAccess(void) {
  probeResult = *reinterpret_cast<volatile uint32_t*>(GPIOA_BASE + 0x10U);
}

// TIM11's update interrupt enabled, but this firmware has no handler for it.
void interruptWithoutHandler(void) {
  HAL_Init();
  __HAL_RCC_TIM11_CLK_ENABLE();
  TIM11->PSC = 15;
  TIM11->ARR = 999;
  TIM11->DIER = 1;
  HAL_NVIC_EnableIRQ(TIM1_TRG_COM_TIM11_IRQn);
  TIM11->CR1 = 1;
  for (;;) __WFI();
}

// PA10 is the keypad's column 0, which the board drives: a push-pull output
// there shorts the two drivers.
void driveKeypadColumn(void) {
  __HAL_RCC_GPIOA_CLK_ENABLE();
  GPIOA->MODER = (GPIOA->MODER & ~(0x3U << 20)) | (0x1U << 20);
}

// The PLL started from the HSI / 4 (a 4 MHz VCO input) with PLLQ = 1.
void pllOutOfRange(void) {
  RCC->PLLCFGR = (4U << 0) | (100U << 6) | (1U << 24);
  RCC->CR = RCC->CR | (1U << 24);
}

// The millisecond counter runs on SysTick: HAL_Delay waits in virtual time.
void delays(void) {
  HAL_Init();
  for (;;) {
    HAL_Delay(9);  // 10 ms per pass
    probeResult = probeResult + 1U;
  }
}

void SysTick_Handler(void) {
  HAL_IncTick();
}

int main(void) {
  switch (probe) {
    case 1:
      writeWithClockOff();
      break;
    case 2:
      readUnmodelledTimer();
      break;
    case 3:
      rawAccess();
      break;
    case 4:
      interruptWithoutHandler();
      break;
    case 5:
      driveKeypadColumn();
      break;
    case 6:
      pllOutOfRange();
      break;
    default:
      delays();
      break;
  }
  for (;;) __WFI();
}

}  // extern "C"
