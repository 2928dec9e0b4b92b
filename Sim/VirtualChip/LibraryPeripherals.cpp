// The chip library's entry points for the timers, the ADC with its DMA,
// the serial interfaces and the real-time clock.
#include "Adc.h"
#include "Chip.h"
#include "Dma.h"
#include "Rtc.h"
#include "SerialPorts.h"
#include "Timers.h"

using vchip::Call;

// Declared first in each entry point, so that the Call covers the whole forwarded operation;
// call.chip() then supplies the chip to forward to.
#define VCHIP_CALL() const Call call(__func__, __builtin_return_address(0))

extern "C" {

// ---- timers ----

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim) {
  VCHIP_CALL();
  // Both timer inits share baseInit and differ only in this flag: false for a plain time base,
  // true for output compare.
  return call.chip().timers().baseInit(htim, false);
}

HAL_StatusTypeDef HAL_TIM_OC_Init(TIM_HandleTypeDef* htim) {
  VCHIP_CALL();
  return call.chip().timers().baseInit(htim, true);
}

HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim) {
  VCHIP_CALL();
  // The time base must have been initialised through the same handle, which is how the library
  // ties the calls for one timer together.
  return call.chip().timers().baseStartIt(htim);
}

HAL_StatusTypeDef HAL_TIM_Base_Stop_IT(TIM_HandleTypeDef* htim) {
  VCHIP_CALL();
  return call.chip().timers().baseStopIt(htim);
}

HAL_StatusTypeDef HAL_TIM_ConfigClockSource(TIM_HandleTypeDef* htim,
                                            TIM_ClockConfigTypeDef* sClockSourceConfig) {
  VCHIP_CALL();
  return call.chip().timers().configClockSource(htim, sClockSourceConfig);
}

HAL_StatusTypeDef HAL_TIM_OC_ConfigChannel(TIM_HandleTypeDef* htim, TIM_OC_InitTypeDef* sConfig,
                                           uint32_t Channel) {
  VCHIP_CALL();
  // Sets up one channel's compare settings; the output itself is started separately by
  // HAL_TIM_OC_Start, with the same Channel value.
  return call.chip().timers().ocConfigChannel(htim, sConfig, Channel);
}

HAL_StatusTypeDef HAL_TIM_OC_Start(TIM_HandleTypeDef* htim, uint32_t Channel) {
  VCHIP_CALL();
  return call.chip().timers().ocStart(htim, Channel);
}

HAL_StatusTypeDef HAL_TIM_OC_Stop(TIM_HandleTypeDef* htim, uint32_t Channel) {
  VCHIP_CALL();
  return call.chip().timers().ocStop(htim, Channel);
}

HAL_StatusTypeDef HAL_TIMEx_MasterConfigSynchronization(TIM_HandleTypeDef* htim,
                                                        TIM_MasterConfigTypeDef* sMasterConfig) {
  VCHIP_CALL();
  return call.chip().timers().masterConfig(htim, sMasterConfig);
}

HAL_StatusTypeDef HAL_TIMEx_ConfigBreakDeadTime(TIM_HandleTypeDef* htim,
                                                TIM_BreakDeadTimeConfigTypeDef* sBreakDeadTimeConfig) {
  VCHIP_CALL();
  return call.chip().timers().breakDeadTime(htim, sBreakDeadTimeConfig);
}

void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim) {
  VCHIP_CALL();
  // The firmware calls this from its own interrupt handler. There is no status to return: in this
  // library, events reach the firmware through callbacks.
  call.chip().timers().irqHandler(htim);
}

// ---- ADC and DMA ----

HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef* hadc) {
  VCHIP_CALL();
  return call.chip().adc().init(hadc);
}

HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef* hadc, ADC_ChannelConfTypeDef* sConfig) {
  VCHIP_CALL();
  return call.chip().adc().configChannel(hadc, sConfig);
}

HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef* hadc, uint32_t* pData, uint32_t Length) {
  VCHIP_CALL();
  // Length counts conversions, not bytes, and pData is a uint32_t pointer whatever the transfer
  // width: 4 half-word samples fill 8 bytes.
  return call.chip().adc().startDma(hadc, pData, Length);
}

HAL_StatusTypeDef HAL_ADC_Stop_DMA(ADC_HandleTypeDef* hadc) {
  VCHIP_CALL();
  return call.chip().adc().stopDma(hadc);
}

HAL_StatusTypeDef HAL_DMA_Init(DMA_HandleTypeDef* hdma) {
  VCHIP_CALL();
  return call.chip().dma().init(hdma);
}

HAL_StatusTypeDef HAL_DMA_Start_IT(DMA_HandleTypeDef* hdma, uint32_t SrcAddress, uint32_t DstAddress,
                                   uint32_t DataLength) {
  VCHIP_CALL();
  // The addresses travel as 32-bit integers, so on a 64-bit host a buffer must lie in the low 4 GB
  // for its address to survive the call.
  return call.chip().dma().startIt(hdma, SrcAddress, DstAddress, DataLength);
}

HAL_StatusTypeDef HAL_DMA_Abort(DMA_HandleTypeDef* hdma) {
  VCHIP_CALL();
  // Abort returns a status to the caller directly, whereas a transfer that runs to its end is
  // handled through HAL_DMA_IRQHandler.
  return call.chip().dma().abort(hdma);
}

void HAL_DMA_IRQHandler(DMA_HandleTypeDef* hdma) {
  VCHIP_CALL();
  call.chip().dma().irqHandler(hdma);
}

// ---- serial interfaces ----

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart) {
  VCHIP_CALL();
  // UART and I2C set-up go to the same serial object; the type of the handle decides which of its
  // init methods runs.
  return call.chip().serial().uartInit(huart);
}

HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef* hi2c) {
  VCHIP_CALL();
  return call.chip().serial().i2cInit(hi2c);
}

// ---- real-time clock ----

HAL_StatusTypeDef HAL_RTC_Init(RTC_HandleTypeDef* hrtc) {
  VCHIP_CALL();
  return call.chip().rtc().init(hrtc);
}

HAL_StatusTypeDef HAL_RTC_SetTime(RTC_HandleTypeDef* hrtc, RTC_TimeTypeDef* sTime, uint32_t Format) {
  VCHIP_CALL();
  // Format says how the fields are coded, and must match what the caller filled in: 23 hours is 23
  // in binary but 0x23 in BCD.
  return call.chip().rtc().setTime(hrtc, sTime, Format);
}

HAL_StatusTypeDef HAL_RTC_SetDate(RTC_HandleTypeDef* hrtc, RTC_DateTypeDef* sDate, uint32_t Format) {
  VCHIP_CALL();
  return call.chip().rtc().setDate(hrtc, sDate, Format);
}

HAL_StatusTypeDef HAL_RTC_GetTime(RTC_HandleTypeDef* hrtc, RTC_TimeTypeDef* sTime, uint32_t Format) {
  VCHIP_CALL();
  // On this chip family, reading the time freezes the calendar's shadow registers until the date
  // is read, so firmware should follow this call with HAL_RTC_GetDate even if it needs only the
  // time.
  return call.chip().rtc().getTime(hrtc, sTime, Format);
}

HAL_StatusTypeDef HAL_RTC_GetDate(RTC_HandleTypeDef* hrtc, RTC_DateTypeDef* sDate, uint32_t Format) {
  VCHIP_CALL();
  // Called after HAL_RTC_GetTime, this gives the date belonging to that same moment, so the pair
  // stays consistent across midnight.
  return call.chip().rtc().getDate(hrtc, sDate, Format);
}

}  // extern "C"
