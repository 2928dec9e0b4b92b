// The analog-to-digital converter (RM0383 chapter 11): the regular group,
// its channels and sample times, and conversions whose results a DMA stream
// moves to memory.
#include "stm32f4xx_hal.h"

#include "f411_adc.h"
#include "f411_chip.h"

namespace {

using f411::modify;

// The converter's stabilisation time after ADON (tSTAB, datasheet: 3 us at
// most); conversions started earlier would be inaccurate (RM0383 11.3.1).
constexpr uint32_t kStabilisationUs = 3;

constexpr uint32_t kMaxChannel = 18;
constexpr uint32_t kMaxRank = 16;
constexpr uint32_t kVrefintChannel = 17;  // RM0383 11.10
constexpr uint32_t kVbatChannel = 18;     // RM0383 11.11

bool validInit(const ADC_InitTypeDef& init) {
  const bool softwareStart = init.ExternalTrigConv == ADC_SOFTWARE_START;
  return (init.ClockPrescaler & ~ADC_CCR::ADCPRE_Msk) == 0U && (init.Resolution & ~ADC_CR1::RES_Msk) == 0U &&
         (init.DataAlign == ADC_DATAALIGN_RIGHT || init.DataAlign == ADC_DATAALIGN_LEFT) &&
         init.NbrOfConversion >= 1U && init.NbrOfConversion <= kMaxRank &&
         (init.DiscontinuousConvMode == DISABLE ||
          (init.NbrOfDiscConversion >= 1U && init.NbrOfDiscConversion <= 8U)) &&
         (softwareStart || (init.ExternalTrigConv & ~ADC_CR2::EXTSEL_Msk) == 0U) &&
         (init.ExternalTrigConvEdge & ~ADC_CR2::EXTEN_Msk) == 0U &&
         (init.EOCSelection == ADC_EOC_SEQ_CONV || init.EOCSelection == ADC_EOC_SINGLE_CONV);
}

bool softwareTriggered(const ADC_HandleTypeDef* hadc) {
  return hadc->Init.ExternalTrigConv == ADC_SOFTWARE_START ||
         hadc->Init.ExternalTrigConvEdge == ADC_EXTERNALTRIGCONVEDGE_NONE;
}

// The DMA stream's events, handed on to the ADC's callbacks.
void dmaComplete(DMA_HandleTypeDef* hdma) {
  ADC_HandleTypeDef* const hadc = static_cast<ADC_HandleTypeDef*>(hdma->Parent);
  hadc->State |= HAL_ADC_STATE_REG_EOC;
  // A single software-started sequence is over with its last transfer.
  if (hadc->Init.ContinuousConvMode == DISABLE && softwareTriggered(hadc)) {
    hadc->State = (hadc->State & ~HAL_ADC_STATE_REG_BUSY) | HAL_ADC_STATE_READY;
  }
  HAL_ADC_ConvCpltCallback(hadc);
}

void dmaHalfComplete(DMA_HandleTypeDef* hdma) {
  HAL_ADC_ConvHalfCpltCallback(static_cast<ADC_HandleTypeDef*>(hdma->Parent));
}

void dmaError(DMA_HandleTypeDef* hdma) {
  ADC_HandleTypeDef* const hadc = static_cast<ADC_HandleTypeDef*>(hdma->Parent);
  hadc->State = (hadc->State & ~HAL_ADC_STATE_REG_BUSY) | HAL_ADC_STATE_ERROR_DMA;
  hadc->ErrorCode |= HAL_ADC_ERROR_DMA;
  HAL_ADC_ErrorCallback(hadc);
}

}  // namespace

extern "C" {

// Clock prescaler (common to the ADCs), resolution, scan and discontinuous
// modes, alignment, trigger, continuous mode, DMA request mode, end-of-
// conversion selection and sequence length. The converter stays off until
// the first start.
HAL_StatusTypeDef HAL_ADC_Init(ADC_HandleTypeDef* hadc) {
  if (hadc == nullptr || hadc->Instance != ADC1 || !validInit(hadc->Init)) return HAL_ERROR;
  const ADC_InitTypeDef& init = hadc->Init;
  if (hadc->State == HAL_ADC_STATE_RESET) {
    hadc->ErrorCode = HAL_ADC_ERROR_NONE;
    hadc->Lock = HAL_UNLOCKED;
    HAL_ADC_MspInit(hadc);
  }
  hadc->State = HAL_ADC_STATE_BUSY_INTERNAL;

  modify(ADC1_COMMON->CCR, ADC_CCR::ADCPRE_Msk, init.ClockPrescaler);

  const bool discontinuous = init.DiscontinuousConvMode != DISABLE;
  modify(
      hadc->Instance->CR1, ADC_CR1::SCAN | ADC_CR1::RES_Msk | ADC_CR1::DISCEN | ADC_CR1::DISCNUM_Msk,
      (init.ScanConvMode != DISABLE ? ADC_CR1::SCAN : 0U) | init.Resolution |
          (discontinuous ? ADC_CR1::DISCEN | ((init.NbrOfDiscConversion - 1U) << ADC_CR1::DISCNUM_Pos) : 0U));

  const uint32_t trigger =
      init.ExternalTrigConv == ADC_SOFTWARE_START ? 0U : init.ExternalTrigConv | init.ExternalTrigConvEdge;
  modify(hadc->Instance->CR2,
         ADC_CR2::ALIGN | ADC_CR2::EXTSEL_Msk | ADC_CR2::EXTEN_Msk | ADC_CR2::CONT | ADC_CR2::DDS |
             ADC_CR2::EOCS,
         init.DataAlign | trigger | (init.ContinuousConvMode != DISABLE ? ADC_CR2::CONT : 0U) |
             (init.DMAContinuousRequests != DISABLE ? ADC_CR2::DDS : 0U) |
             (init.EOCSelection == ADC_EOC_SINGLE_CONV ? ADC_CR2::EOCS : 0U));

  modify(hadc->Instance->SQR1, ADC_SQR1::L_Msk, (init.NbrOfConversion - 1U) << ADC_SQR1::L_Pos);

  hadc->ErrorCode = HAL_ADC_ERROR_NONE;
  hadc->State = HAL_ADC_STATE_READY;
  return HAL_OK;
}

// A channel's sample time and its place in the regular sequence. Channel 17
// (VREFINT) and channel 18 (VBAT) switch on their internal source.
HAL_StatusTypeDef HAL_ADC_ConfigChannel(ADC_HandleTypeDef* hadc, ADC_ChannelConfTypeDef* sConfig) {
  if (hadc == nullptr || sConfig == nullptr) return HAL_ERROR;
  const uint32_t channel = sConfig->Channel;
  const uint32_t rank = sConfig->Rank;
  if (channel > kMaxChannel || rank < 1U || rank > kMaxRank || sConfig->SamplingTime > ADC_SMPR::SMP_Msk) {
    return HAL_ERROR;
  }
  if (!f411::tryLock(hadc->Lock)) return HAL_BUSY;
  ADC_TypeDef* const adc = hadc->Instance;

  // SMPR2 holds channels 0..9, SMPR1 channels 10..18.
  chip_reg32_t& smpr = channel < 10U ? adc->SMPR2 : adc->SMPR1;
  const uint32_t smpShift = ADC_SMPR::SMP_Width * (channel < 10U ? channel : channel - 10U);
  modify(smpr, ADC_SMPR::SMP_Msk << smpShift, sConfig->SamplingTime << smpShift);

  // SQR3 holds ranks 1..6, SQR2 ranks 7..12, SQR1 ranks 13..16.
  chip_reg32_t& sqr = rank <= 6U ? adc->SQR3 : (rank <= 12U ? adc->SQR2 : adc->SQR1);
  const uint32_t sqShift = ADC_SQR::SQ_Width * ((rank - 1U) % 6U);
  modify(sqr, ADC_SQR::SQ_Msk << sqShift, channel << sqShift);

  if (channel == kVrefintChannel) ADC1_COMMON->CCR |= ADC_CCR::TSVREFE;
  if (channel == kVbatChannel) ADC1_COMMON->CCR |= ADC_CCR::VBATE;

  f411::unlock(hadc->Lock);
  return HAL_OK;
}

// One sequence of conversions into pData by DMA. The converter is switched
// on at the first start and given its stabilisation time. With DDS clear
// the ADC stops asking for DMA after the last transfer; clearing and setting
// CR2.DMA again re-arms it for this sequence (RM0383 11.8.1). A locked
// handle returns HAL_BUSY and starts nothing.
HAL_StatusTypeDef HAL_ADC_Start_DMA(ADC_HandleTypeDef* hadc, uint32_t* pData, uint32_t Length) {
  if (hadc == nullptr || pData == nullptr || Length == 0U || hadc->DMA_Handle == nullptr) return HAL_ERROR;
  if (!f411::tryLock(hadc->Lock)) return HAL_BUSY;
  ADC_TypeDef* const adc = hadc->Instance;

  if ((adc->CR2 & ADC_CR2::ADON) == 0U) {
    adc->CR2 |= ADC_CR2::ADON;
    f411::spinMicroseconds(kStabilisationUs);
  }
  hadc->State = (hadc->State & ~(HAL_ADC_STATE_READY | HAL_ADC_STATE_REG_EOC)) | HAL_ADC_STATE_REG_BUSY;
  hadc->ErrorCode = HAL_ADC_ERROR_NONE;

  DMA_HandleTypeDef* const dma = hadc->DMA_Handle;
  dma->XferCpltCallback = dmaComplete;
  dma->XferHalfCpltCallback = dmaHalfComplete;
  dma->XferErrorCallback = dmaError;

  // The status flags clear on a written 0 and ignore 1s (RM0383 11.12.1).
  adc->SR = ~(ADC_SR::EOC | ADC_SR::OVR);
  adc->CR2 &= ~ADC_CR2::DMA;
  const HAL_StatusTypeDef status =
      HAL_DMA_Start_IT(dma, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&adc->DR)),
                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pData)), Length);
  if (status != HAL_OK) {
    hadc->State = (hadc->State & ~HAL_ADC_STATE_REG_BUSY) | HAL_ADC_STATE_READY;
    f411::unlock(hadc->Lock);
    return status;
  }
  adc->CR2 |= ADC_CR2::DMA | (hadc->Init.ExternalTrigConv == ADC_SOFTWARE_START ? ADC_CR2::SWSTART : 0U);
  f411::unlock(hadc->Lock);
  return HAL_OK;
}

__attribute__((weak)) void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc) {
  (void)hadc;
}
__attribute__((weak)) void HAL_ADC_ConvCpltCallback(ADC_HandleTypeDef* hadc) {
  (void)hadc;
}
__attribute__((weak)) void HAL_ADC_ConvHalfCpltCallback(ADC_HandleTypeDef* hadc) {
  (void)hadc;
}
__attribute__((weak)) void HAL_ADC_ErrorCallback(ADC_HandleTypeDef* hadc) {
  (void)hadc;
}

}  // extern "C"
