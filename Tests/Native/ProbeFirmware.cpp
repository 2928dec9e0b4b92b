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
    default:
      delays();
      break;
  }
  for (;;) __WFI();
}

}  // extern "C"
