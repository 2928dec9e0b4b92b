// TIM1 set up as the buzzer's timer (2 MHz count, channel 1 toggling PA8),
// then a sequence of tones: 500 Hz, a new period while it sounds, silence,
// 250 Hz; 10 ms apart.
#include "TestFirmware.h"

namespace {

enum Program {
  kTones,          // PA8 on TIM1 channel 1 (alternate function 1)
  kPinNotOnTimer,  // the same with PA8 left a plain output
};

}  // namespace

extern "C" {

TIM_HandleTypeDef htim1;

}  // extern "C"

namespace {

void check(HAL_StatusTypeDef status) {
  if (status != HAL_OK) Error_Handler();
}

void setUpBuzzerTimer() {
  __HAL_RCC_TIM1_CLK_ENABLE();
  htim1.Instance = TIM1;
  htim1.Init.Prescaler = 49;
  htim1.Init.CounterMode = TIM_COUNTERMODE_UP;
  htim1.Init.Period = 1000;
  htim1.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim1.Init.RepetitionCounter = 0;
  htim1.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  check(HAL_TIM_Base_Init(&htim1));
  TIM_ClockConfigTypeDef clock = {};
  clock.ClockSource = TIM_CLOCKSOURCE_INTERNAL;
  check(HAL_TIM_ConfigClockSource(&htim1, &clock));
  check(HAL_TIM_OC_Init(&htim1));
  TIM_MasterConfigTypeDef master = {};
  check(HAL_TIMEx_MasterConfigSynchronization(&htim1, &master));
  TIM_OC_InitTypeDef channel = {};
  channel.OCMode = TIM_OCMODE_TOGGLE;
  channel.Pulse = 1;
  check(HAL_TIM_OC_ConfigChannel(&htim1, &channel, TIM_CHANNEL_1));
  TIM_BreakDeadTimeConfigTypeDef breakDeadTime = {};
  breakDeadTime.BreakPolarity = TIM_BREAKPOLARITY_HIGH;
  check(HAL_TIMEx_ConfigBreakDeadTime(&htim1, &breakDeadTime));

  if (testProgram == kPinNotOnTimer) {
    testOutputs(GPIOA, GPIO_PIN_8);
    return;
  }
  __HAL_RCC_GPIOA_CLK_ENABLE();
  GPIO_InitTypeDef pin = {};
  pin.Pin = GPIO_PIN_8;
  pin.Mode = GPIO_MODE_AF_PP;
  pin.Alternate = GPIO_AF1_TIM1;
  HAL_GPIO_Init(GPIOA, &pin);
}

}  // namespace

int main(void) {
  HAL_Init();
  testClock100MHz();
  setUpBuzzerTimer();

  TIM1->ARR = 2000;
  testValues[0] = HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1);
  HAL_Delay(9);
  TIM1->ARR = 1000;  // the channel runs: the start is refused, the period changes
  testValues[1] = HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1);
  HAL_Delay(9);
  testValues[2] = HAL_TIM_OC_Stop(&htim1, TIM_CHANNEL_1);
  HAL_Delay(9);
  TIM1->ARR = 4000;
  testValues[3] = HAL_TIM_OC_Start(&htim1, TIM_CHANNEL_1);
  for (;;) HAL_Delay(100);
}
