// Analog-to-digital converter (RM0383 chapter 11).
#ifndef STM32F4XX_HAL_ADC_H
#define STM32F4XX_HAL_ADC_H

#include "stm32f4xx_hal_def.h"
#include "stm32f4xx_hal_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

// Holds the settings, state and entry points for regular conversions whose results DMA moves to
// memory. A caller fills this structure inside a handle for HAL_ADC_Init, describes each input to
// HAL_ADC_ConfigChannel, then starts with HAL_ADC_Start_DMA. The State and ErrorCode bits and the
// callbacks report what happens afterwards. Clock, resolution, alignment and edge constants are
// already in register position, while the EOC, channel and sampling-time values are small codes
// that must be translated or shifted first.
typedef struct {
  uint32_t ClockPrescaler;  // ADC_CLOCK_SYNC_PCLK_DIVx
  uint32_t Resolution;      // ADC_RESOLUTION_x
  uint32_t DataAlign;       // ADC_DATAALIGN_x
  FunctionalState ScanConvMode;
  uint32_t EOCSelection;  // ADC_EOC_x
  FunctionalState ContinuousConvMode;
  uint32_t NbrOfConversion;  // 1 .. 16
  FunctionalState DiscontinuousConvMode;
  uint32_t NbrOfDiscConversion;
  // ADC_SOFTWARE_START has bit 0 set besides bits 27:24, so compare the whole value; masked to
  // EXTSEL it would read as 15, which is a real trigger code.
  uint32_t ExternalTrigConv;      // ADC_SOFTWARE_START or a trigger
  uint32_t ExternalTrigConvEdge;  // ADC_EXTERNALTRIGCONVEDGE_x
  FunctionalState DMAContinuousRequests;
} ADC_InitTypeDef;

// Rank is the place in the conversion sequence, counted from 1 and independent of the channel
// number: channel 5 at rank 1 is converted before channel 0 at rank 2.
typedef struct {
  uint32_t Channel;       // ADC_CHANNEL_x
  uint32_t Rank;          // 1 .. 16
  uint32_t SamplingTime;  // ADC_SAMPLETIME_x
  uint32_t Offset;
} ADC_ChannelConfTypeDef;

typedef struct __ADC_HandleTypeDef {
  ADC_TypeDef* Instance;
  ADC_InitTypeDef Init;
  volatile uint32_t NbrOfCurrentConversionRank;
  // __HAL_LINKDMA sets this together with the DMA handle's Parent, so that a DMA callback can find
  // its way back to this handle.
  DMA_HandleTypeDef* DMA_Handle;
  HAL_LockTypeDef Lock;
  volatile uint32_t State;  // HAL_ADC_STATE_x bits
  volatile uint32_t ErrorCode;
} ADC_HandleTypeDef;

// ADC_CCR.ADCPRE values, in place (bits 17:16).
#define ADC_CLOCK_SYNC_PCLK_DIV2 0x00000000U
#define ADC_CLOCK_SYNC_PCLK_DIV4 0x00010000U
#define ADC_CLOCK_SYNC_PCLK_DIV6 0x00020000U
#define ADC_CLOCK_SYNC_PCLK_DIV8 0x00030000U
// ADC_CR1.RES values, in place (bits 25:24).
#define ADC_RESOLUTION_12B 0x00000000U
#define ADC_RESOLUTION_10B 0x01000000U
#define ADC_RESOLUTION_8B 0x02000000U
#define ADC_RESOLUTION_6B 0x03000000U
// ADC_CR2.ALIGN.
#define ADC_DATAALIGN_RIGHT 0x00000000U
#define ADC_DATAALIGN_LEFT 0x00000800U
// Conversion start by software: outside the EXTSEL field on purpose.
#define ADC_SOFTWARE_START 0x0F000001U
// ADC_CR2.EXTEN values, in place (bits 29:28).
#define ADC_EXTERNALTRIGCONVEDGE_NONE 0x00000000U
#define ADC_EXTERNALTRIGCONVEDGE_RISING 0x10000000U
#define ADC_EXTERNALTRIGCONVEDGE_FALLING 0x20000000U
#define ADC_EXTERNALTRIGCONVEDGE_RISINGFALLING 0x30000000U
#define ADC_EOC_SEQ_CONV 0x00000000U
// A selector, not a field in place: EOCS is bit 10 of ADC_CR2, where bit 0 is ADON, so this value
// must not be ORed in as it stands.
#define ADC_EOC_SINGLE_CONV 0x00000001U

#define ADC_CHANNEL_0 0x00000000U
#define ADC_CHANNEL_1 0x00000001U
#define ADC_CHANNEL_2 0x00000002U
#define ADC_CHANNEL_3 0x00000003U
#define ADC_CHANNEL_4 0x00000004U
#define ADC_CHANNEL_5 0x00000005U
#define ADC_CHANNEL_6 0x00000006U
#define ADC_CHANNEL_7 0x00000007U
#define ADC_CHANNEL_8 0x00000008U
#define ADC_CHANNEL_9 0x00000009U
// From here up the sampling time lives in SMPR1, three bits per channel; channels 0 to 9 use
// SMPR2. Channel 12, for example, has bits 8:6 of SMPR1.
#define ADC_CHANNEL_10 0x0000000AU
#define ADC_CHANNEL_11 0x0000000BU
#define ADC_CHANNEL_12 0x0000000CU
#define ADC_CHANNEL_13 0x0000000DU
#define ADC_CHANNEL_14 0x0000000EU
#define ADC_CHANNEL_15 0x0000000FU
#define ADC_CHANNEL_16 0x00000010U
#define ADC_CHANNEL_17 0x00000011U
#define ADC_CHANNEL_18 0x00000012U

// ADC_SMPRx.SMPx values (RM0383 11.12.4).
#define ADC_SAMPLETIME_3CYCLES 0x00000000U
// The conversion itself comes on top: at 12 bits it adds 12 cycles, so this setting takes 15 + 12
// = 27 ADC clocks.
#define ADC_SAMPLETIME_15CYCLES 0x00000001U
#define ADC_SAMPLETIME_28CYCLES 0x00000002U
#define ADC_SAMPLETIME_56CYCLES 0x00000003U
#define ADC_SAMPLETIME_84CYCLES 0x00000004U
#define ADC_SAMPLETIME_112CYCLES 0x00000005U
#define ADC_SAMPLETIME_144CYCLES 0x00000006U
#define ADC_SAMPLETIME_480CYCLES 0x00000007U

// The states are bits that can be combined, so test them with a mask: 0x201 is READY with REG_EOC.
// RESET is zero and needs an equality test; a zeroed handle starts there.
#define HAL_ADC_STATE_RESET 0x00000000U
#define HAL_ADC_STATE_READY 0x00000001U
#define HAL_ADC_STATE_BUSY_INTERNAL 0x00000002U
#define HAL_ADC_STATE_TIMEOUT 0x00000004U
#define HAL_ADC_STATE_ERROR_INTERNAL 0x00000010U
#define HAL_ADC_STATE_ERROR_CONFIG 0x00000020U
#define HAL_ADC_STATE_ERROR_DMA 0x00000040U
#define HAL_ADC_STATE_REG_BUSY 0x00000100U
#define HAL_ADC_STATE_REG_EOC 0x00000200U

#define HAL_ADC_ERROR_NONE 0x00U
#define HAL_ADC_ERROR_INTERNAL 0x01U
#define HAL_ADC_ERROR_OVR 0x02U
#define HAL_ADC_ERROR_DMA 0x04U

HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef* hadc);
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef* hadc, ADC_ChannelConfTypeDef* sConfig);
HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef* hadc, uint32_t* pData, uint32_t Length);

void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc);
void HAL_ADC_ConvCpltCallback(ADC_HandleTypeDef* hadc);
void HAL_ADC_ConvHalfCpltCallback(ADC_HandleTypeDef* hadc);
void HAL_ADC_ErrorCallback(ADC_HandleTypeDef* hadc);

#ifdef __cplusplus
}
#endif

#endif  // STM32F4XX_HAL_ADC_H
