// The start-up calls that the core links against but the unit tests never
// run (main itself is not called): each succeeds and does nothing. The two
// screens of the calculator are stood in for too; the unit tests do not run
// the main loop.
#include "CalcScreen.h"
#include "MenuScreen.h"
#include "main.h"

extern "C" {

HAL_StatusTypeDef HAL_Init(void) {
  return HAL_OK;
}
void HAL_Delay(uint32_t) {}
HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef*, uint32_t) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef*) {
  return HAL_OK;
}
void HAL_GPIO_Init(GPIO_TypeDef*, GPIO_InitTypeDef*) {}
void HAL_NVIC_SetPriorityGrouping(uint32_t) {}
void HAL_NVIC_SetPriority(IRQn_Type, uint32_t, uint32_t) {}
void HAL_NVIC_EnableIRQ(IRQn_Type) {}
HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_ConfigClockSource(TIM_HandleTypeDef*, TIM_ClockConfigTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_OC_Init(TIM_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIM_OC_ConfigChannel(TIM_HandleTypeDef*, TIM_OC_InitTypeDef*, uint32_t) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIMEx_MasterConfigSynchronization(TIM_HandleTypeDef*, TIM_MasterConfigTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_TIMEx_ConfigBreakDeadTime(TIM_HandleTypeDef*, TIM_BreakDeadTimeConfigTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef*, ADC_ChannelConfTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_RTC_Init(RTC_HandleTypeDef*) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_RTC_SetTime(RTC_HandleTypeDef*, RTC_TimeTypeDef*, uint32_t) {
  return HAL_OK;
}
HAL_StatusTypeDef HAL_RTC_SetDate(RTC_HandleTypeDef*, RTC_DateTypeDef*, uint32_t) {
  return HAL_OK;
}
void __disable_irq(void) {}
void __enable_irq(void) {}
void __NOP(void) {}

Screen CalcScreen(Screen, ButtonEvent*) {
  return CALC_SCREEN;
}
Screen MenuScreen(Screen, ButtonEvent*) {
  return MENU_SCREEN;
}

}  // extern "C"
