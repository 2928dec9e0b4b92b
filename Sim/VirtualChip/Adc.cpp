/*
 * Plays the part of the HAL's ADC functions on ADC1's registers, with the board's analog readings
 * as input. init and configChannel check their arguments and fill the registers; startDma arms the
 * DMA and sets scanDue_, and fireDue carries the scan out once virtual time has reached it. The
 * scan takes its sequence from the registers, not from the handle, and offers the results to the
 * DMA. The DMA callbacks at the end update the handle's State and call the firmware's hooks. A
 * scanDue_ of kNever means that no scan is pending.
 */
#include "Adc.h"

#include "Chip.h"
#include "Dma.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

namespace vchip {

using namespace bits;

namespace {

// One scan, converted and moved by the DMA, 10 us after its start.
constexpr TimeUs kScanUs = 10;

// Internal channels at 3.3 V (datasheet 6.3.21-6.3.23): the temperature
// sensor at 25 degC, VREFINT, and VBAT / 4 with a 3 V cell.
constexpr std::uint16_t kTemperatureRaw = 943;
// 1.21 V of 3.3 V on a scale of 4095.
constexpr std::uint16_t kVrefintRaw = 1502;
// A quarter of 3 V is 0.75 V, and 0.75 / 3.3 * 4095 rounds to 931.
constexpr std::uint16_t kVbatRaw = 931;

// ADC1's DMA requests: DMA2 stream 0 or 4, channel 0 (RM0383 table 28).
constexpr int kDmaController = 1;
// scan() offers a result to these in order and stops at the first that takes it. Its test for the
// end of the requests names both streams again by number, so the two places must agree.
constexpr int kDmaStreams[] = {0, 4};
constexpr std::uint32_t kDmaChannel = 0;

bool enabled(FunctionalState value) {
  return value == ENABLE;
}
// A C enum field in a handle can hold other numbers too; enabled() would take those for DISABLE,
// so init checks the field first.
bool isFunctional(FunctionalState value) {
  return value == ENABLE || value == DISABLE;
}

// Declared ahead because startDma needs their addresses.
void adcDmaComplete(DMA_HandleTypeDef* hdma);
void adcDmaHalf(DMA_HandleTypeDef* hdma);
void adcDmaError(DMA_HandleTypeDef* hdma);

}  // namespace

Adc::Adc(Chip& chip) : chip_(chip) {}

// With `setUp` a bad handle is refused and the caller returns an error; without it, it is a fault.
// startDma and stopDma ignore the result and use the handle straight away, so they depend on
// fault() not coming back.
bool Adc::checkHandle(ADC_HandleTypeDef* hadc, bool setUp) {
  if (hadc == nullptr) {
    if (!setUp) chip_.fault("the ADC handle is null");
    chip_.refuse("hadc is null");
    return false;
  }
  if (hadc->Instance == ADC1) return true;
  if (!setUp)
    chip_.fault("Instance " + addressText(hadc->Instance) + " is not an ADC (this chip has ADC1 only)");
  chip_.refuse("Instance " + addressText(hadc->Instance) + " is not an ADC (this chip has ADC1 only)");
  return false;
}

HAL_StatusTypeDef Adc::init(ADC_HandleTypeDef* hadc) {
  if (!checkHandle(hadc, true)) return HAL_ERROR;
  const ADC_InitTypeDef& in = hadc->Init;
  // The checks all come before init writes any register or handle field. A mask test like this one
  // accepts every pattern inside the register field and refuses any bit outside it.
  if ((in.ClockPrescaler & ~ADC_CCR::ADCPRE_Msk) != 0)
    return chip_.refuse(notOneOf("Init.ClockPrescaler", in.ClockPrescaler, "ADC_CLOCK_SYNC_PCLK_DIVx"));
  if ((in.Resolution & ~ADC_CR1::RES_Msk) != 0)
    return chip_.refuse(notOneOf("Init.Resolution", in.Resolution, "ADC_RESOLUTION_x"));
  if (in.DataAlign != ADC_DATAALIGN_RIGHT && in.DataAlign != ADC_DATAALIGN_LEFT)
    return chip_.refuse(notOneOf("Init.DataAlign", in.DataAlign, "ADC_DATAALIGN_RIGHT, ADC_DATAALIGN_LEFT"));
  if (!isFunctional(in.ScanConvMode))
    return chip_.refuse(notOneOf("Init.ScanConvMode", in.ScanConvMode, "ENABLE, DISABLE"));
  if (in.EOCSelection > 2U)
    return chip_.refuse(
        notOneOf("Init.EOCSelection", in.EOCSelection, "ADC_EOC_SEQ_CONV, ADC_EOC_SINGLE_CONV"));
  if (!isFunctional(in.ContinuousConvMode))
    return chip_.refuse(notOneOf("Init.ContinuousConvMode", in.ContinuousConvMode, "ENABLE, DISABLE"));
  if (in.NbrOfConversion < 1U || in.NbrOfConversion > 16U)
    return chip_.refuse(outOfRange("Init.NbrOfConversion", in.NbrOfConversion, 1, 16));
  if (!isFunctional(in.DiscontinuousConvMode))
    return chip_.refuse(notOneOf("Init.DiscontinuousConvMode", in.DiscontinuousConvMode, "ENABLE, DISABLE"));
  if (enabled(in.DiscontinuousConvMode) && (in.NbrOfDiscConversion < 1U || in.NbrOfDiscConversion > 8U)) {
    return chip_.refuse(outOfRange("Init.NbrOfDiscConversion", in.NbrOfDiscConversion, 1, 8));
  }
  // ADC_SOFTWARE_START lies outside the trigger field and would fail the mask, so it is tested by
  // itself.
  if (in.ExternalTrigConv != ADC_SOFTWARE_START && (in.ExternalTrigConv & ~ADC_CR2::EXTSEL_Msk) != 0) {
    return chip_.refuse(
        notOneOf("Init.ExternalTrigConv", in.ExternalTrigConv, "ADC_SOFTWARE_START or a trigger"));
  }
  if ((in.ExternalTrigConvEdge & ~ADC_CR2::EXTEN_Msk) != 0)
    return chip_.refuse(
        notOneOf("Init.ExternalTrigConvEdge", in.ExternalTrigConvEdge, "ADC_EXTERNALTRIGCONVEDGE_x"));
  if (!isFunctional(in.DMAContinuousRequests))
    return chip_.refuse(notOneOf("Init.DMAContinuousRequests", in.DMAContinuousRequests, "ENABLE, DISABLE"));

  // Only a handle in the reset state runs the firmware's MspInit hook; a repeated init skips it.
  // The hook is the usual place to turn the clock on, so the clock is checked after it.
  if (hadc->State == HAL_ADC_STATE_RESET) {
    hadc->ErrorCode = HAL_ADC_ERROR_NONE;
    hadc->Lock = HAL_UNLOCKED;
    if (auto hook = chip_.hook<void (*)(ADC_HandleTypeDef*)>("HAL_ADC_MspInit")) hook(hadc);
  }
  if (!Rcc::apb2Enabled(RCC_APB2ENR::ADC1EN)) {
    chip_.fault("ADC1's clock is off (RCC_APB2ENR.ADC1EN): its registers cannot be set up");
  }
  if ((hadc->State & HAL_ADC_STATE_ERROR_INTERNAL) != 0)
    return chip_.refuse("the ADC is in an internal error state");
  hadc->State = (hadc->State & ~HAL_ADC_STATE_REG_BUSY) | HAL_ADC_STATE_BUSY_INTERNAL;

  // The registers are changed field by field: bits set elsewhere, such as ADON, DMA, OVRIE and the
  // switches of the internal channels, survive a new init.
  ADC1_COMMON->CCR = (ADC1_COMMON->CCR & ~ADC_CCR::ADCPRE_Msk) | in.ClockPrescaler;
  std::uint32_t cr1 =
      ADC1->CR1 & ~(ADC_CR1::SCAN | ADC_CR1::RES_Msk | ADC_CR1::DISCEN | ADC_CR1::DISCNUM_Msk);
  cr1 |= (enabled(in.ScanConvMode) ? ADC_CR1::SCAN : 0U) | in.Resolution;
  if (enabled(in.DiscontinuousConvMode))
    cr1 |= ADC_CR1::DISCEN | ((in.NbrOfDiscConversion - 1U) << ADC_CR1::DISCNUM_Pos);
  ADC1->CR1 = cr1;
  std::uint32_t cr2 = ADC1->CR2 & ~(ADC_CR2::ALIGN | ADC_CR2::EXTSEL_Msk | ADC_CR2::EXTEN_Msk |
                                    ADC_CR2::CONT | ADC_CR2::DDS | ADC_CR2::EOCS);
  cr2 |= in.DataAlign;
  // With a software start both trigger fields stay 0 and the edge setting is ignored. startDma and
  // adcDmaComplete recognise a software start by the empty EXTEN field.
  if (in.ExternalTrigConv != ADC_SOFTWARE_START) cr2 |= in.ExternalTrigConv | in.ExternalTrigConvEdge;
  if (enabled(in.ContinuousConvMode)) cr2 |= ADC_CR2::CONT;
  if (enabled(in.DMAContinuousRequests)) cr2 |= ADC_CR2::DDS;
  if (in.EOCSelection != ADC_EOC_SEQ_CONV) cr2 |= ADC_CR2::EOCS;
  ADC1->CR2 = cr2;
  // The length is stored less one, 16 conversions as 15; scan() adds the one back.
  ADC1->SQR1 = (ADC1->SQR1 & ~ADC_SQR1::L_Msk) | ((in.NbrOfConversion - 1U) << ADC_SQR1::L_Pos);

  hadc->ErrorCode = HAL_ADC_ERROR_NONE;
  hadc->State = (hadc->State & ~HAL_ADC_STATE_BUSY_INTERNAL) | HAL_ADC_STATE_READY;
  hadc->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

HAL_StatusTypeDef Adc::configChannel(ADC_HandleTypeDef* hadc, const ADC_ChannelConfTypeDef* config) {
  if (!checkHandle(hadc, true)) return HAL_ERROR;
  if (config == nullptr) return chip_.refuse("sConfig is null");
  if (config->Channel > ADC_CHANNEL_18) return chip_.refuse(outOfRange("Channel", config->Channel, 0, 18));
  if (config->Rank < 1U || config->Rank > 16U) return chip_.refuse(outOfRange("Rank", config->Rank, 1, 16));
  if (config->SamplingTime > ADC_SAMPLETIME_480CYCLES)
    return chip_.refuse(outOfRange("SamplingTime", config->SamplingTime, 0, 7));
  if (hadc->Lock == HAL_LOCKED) return HAL_BUSY;
  hadc->Lock = HAL_LOCKED;
  // Sample times: three bits per channel, 10-18 in SMPR1, 0-9 in SMPR2;
  // ranks: five bits each, 1-6 in SQR3, 7-12 in SQR2, 13-16 in SQR1.
  const std::uint32_t channel = config->Channel;
  // Channel 12 uses SMPR1 at bit 6, channel 4 uses SMPR2 at bit 12.
  volatile std::uint32_t& smpr = channel > 9U ? ADC1->SMPR1 : ADC1->SMPR2;
  const std::uint32_t smprShift = 3U * (channel > 9U ? channel - 10U : channel);
  smpr = (smpr & ~(0x7U << smprShift)) | (config->SamplingTime << smprShift);
  const std::uint32_t rank = config->Rank;
  // Rank 8 uses SQR2 at bit 5, rank 13 uses SQR1 at bit 0. The old field is cleared first, so
  // configuring a rank again replaces its channel.
  volatile std::uint32_t& sqr = rank < 7U ? ADC1->SQR3 : rank < 13U ? ADC1->SQR2 : ADC1->SQR1;
  const std::uint32_t sqrShift = 5U * ((rank - 1U) % 6U);
  sqr = (sqr & ~(0x1FU << sqrShift)) | (channel << sqrShift);
  // These switches are only turned on here, not off. Once channel 18 has been configured,
  // convert() reads 0 for channel 16, because it wants VBATE clear.
  if (channel == ADC_CHANNEL_18) ADC1_COMMON->CCR |= ADC_CCR::VBATE;
  if (channel == ADC_CHANNEL_16 || channel == ADC_CHANNEL_17) ADC1_COMMON->CCR |= ADC_CCR::TSVREFE;
  hadc->Lock = HAL_UNLOCKED;
  return HAL_OK;
}

HAL_StatusTypeDef Adc::startDma(ADC_HandleTypeDef* hadc, std::uint32_t* data, std::uint32_t length) {
  checkHandle(hadc, false);
  if (hadc->Lock == HAL_LOCKED) return HAL_BUSY;
  hadc->Lock = HAL_LOCKED;
  if (!Rcc::apb2Enabled(RCC_APB2ENR::ADC1EN)) chip_.fault("ADC1's clock is off (RCC_APB2ENR.ADC1EN)");
  ADC1->CR2 |= ADC_CR2::ADON;  // the settling time passes with no virtual time
  hadc->State = (hadc->State & ~(HAL_ADC_STATE_READY | HAL_ADC_STATE_REG_EOC)) | HAL_ADC_STATE_REG_BUSY;
  hadc->ErrorCode = HAL_ADC_ERROR_NONE;
  hadc->Lock = HAL_UNLOCKED;
  DMA_HandleTypeDef* const hdma = hadc->DMA_Handle;
  if (hdma == nullptr)
    chip_.fault("no DMA stream is linked to the ADC handle (__HAL_LINKDMA in HAL_ADC_MspInit)");
  // In place before the stream starts. They find their way back to the ADC handle through
  // hdma->Parent.
  hdma->XferCpltCallback = &adcDmaComplete;
  hdma->XferHalfCpltCallback = &adcDmaHalf;
  hdma->XferErrorCallback = &adcDmaError;
  // A leftover OVR would keep scan() from offering anything to the DMA, and would assert the
  // interrupt as soon as OVRIE is set below. A leftover EOC would count as an unread result.
  ADC1->SR &= ~(ADC_SR::OVR | ADC_SR::EOC);
  ADC1->CR1 |= ADC_CR1::OVRIE;
  ADC1->CR2 |= ADC_CR2::DMA;
  dmaRequests_ = true;
  // A stream still busy with the previous scan refuses the start; that is
  // reported rather than passed off as a started conversion.
  const HAL_StatusTypeDef started = chip_.dma().start(hdma, &ADC1->DR, data, length);
  if (started != HAL_OK) return started;
  // With a trigger edge selected no scan is scheduled here.
  if ((ADC1->CR2 & ADC_CR2::EXTEN_Msk) == 0) {
    ADC1->CR2 |= ADC_CR2::SWSTART;
    // A scan already pending keeps its time, so a second start does not push it back. Started at
    // 100 us, the scan falls due at 110.
    if (scanDue_ == kNever) {
      ADC1->SR |= ADC_SR::STRT;
      scanDue_ = chip_.now() + kScanUs;
    }
  }
  return HAL_OK;
}

HAL_StatusTypeDef Adc::stopDma(ADC_HandleTypeDef* hadc) {
  checkHandle(hadc, false);
  if (hadc->Lock == HAL_LOCKED) return HAL_BUSY;
  hadc->Lock = HAL_LOCKED;
  ADC1->CR2 &= ~(ADC_CR2::ADON | ADC_CR2::DMA | ADC_CR2::SWSTART);
  // Drops a pending scan: one started at 100 us and stopped at 105 delivers nothing.
  scanDue_ = kNever;
  dmaRequests_ = false;
  HAL_StatusTypeDef status = HAL_OK;
  // A stream that has finished is not asked to abort. If the abort fails, the error bit stays in
  // State beside READY and the status goes back to the caller.
  if (hadc->DMA_Handle != nullptr && hadc->DMA_Handle->State == HAL_DMA_STATE_BUSY) {
    status = chip_.dma().abort(hadc->DMA_Handle);
    if (status != HAL_OK) hadc->State |= HAL_ADC_STATE_ERROR_DMA;
  }
  ADC1->CR1 &= ~ADC_CR1::OVRIE;
  hadc->State = (hadc->State & ~HAL_ADC_STATE_REG_BUSY) | HAL_ADC_STATE_READY;
  hadc->Lock = HAL_UNLOCKED;
  return status;
}

// The reading of one channel as the data register holds it: the board's
// 12-bit value cut to the resolution and aligned (RM0383 11.9).
std::uint32_t Adc::convert(std::uint32_t channel) const {
  std::uint32_t raw = 0;
  const std::uint32_t ccr = ADC1_COMMON->CCR;
  if (channel < 16U) {
    raw = chip_.board().analogReading(static_cast<int>(channel)) & 0xFFFU;
  } else if (channel == 16U) {
    // An internal channel that is not switched on reads 0, and VBATE takes channel 16 away from
    // the temperature sensor.
    raw = (ccr & ADC_CCR::TSVREFE) != 0 && (ccr & ADC_CCR::VBATE) == 0 ? kTemperatureRaw : 0U;
  } else if (channel == 17U) {
    raw = (ccr & ADC_CCR::TSVREFE) != 0 ? kVrefintRaw : 0U;
  } else {
    raw = (ccr & ADC_CCR::VBATE) != 0 ? kVbatRaw : 0U;
  }
  const std::uint32_t resolution = (ADC1->CR1 & ADC_CR1::RES_Msk) >> ADC_CR1::RES_Pos;  // 12, 10, 8, 6 bits
  // Each step of the resolution code drops two low bits: 4095 at code 2 (8 bits) becomes 255.
  const std::uint32_t value = raw >> (2U * resolution);
  if ((ADC1->CR2 & ADC_CR2::ALIGN) == 0) return value;
  // Moves the top bit to bit 15: 255 at 8 bits is shifted by 8 to 0xFF00. Six bits are aligned
  // within the low byte instead, 63 becoming 0xFC.
  return resolution == 3U ? value << 2U : value << (4U + 2U * resolution);
}

// The regular sequence, rank by rank, each result taken by the DMA while
// its requests run; a result nobody takes is an overrun (RM0383 11.8.1).
void Adc::scan() {
  const std::uint32_t ranks = ((ADC1->SQR1 & ADC_SQR1::L_Msk) >> ADC_SQR1::L_Pos) + 1U;
  const bool scanMode = (ADC1->CR1 & ADC_CR1::SCAN) != 0;
  // Without scan mode only rank 1 is converted, whatever length the sequence has.
  const std::uint32_t count = scanMode ? ranks : 1U;
  for (std::uint32_t rank = 1; rank <= count; ++rank) {
    const volatile std::uint32_t& sqr = rank < 7U ? ADC1->SQR3 : rank < 13U ? ADC1->SQR2 : ADC1->SQR1;
    const std::uint32_t channel = (sqr >> (5U * ((rank - 1U) % 6U))) & 0x1FU;
    // Read before the new result sets EOC again; afterwards nothing would tell whether the
    // previous one had been left unread.
    const bool unread = (ADC1->SR & ADC_SR::EOC) != 0;
    ADC1->DR = convert(channel);
    ADC1->SR |= ADC_SR::EOC;
    bool taken = false;
    // After an overrun the DMA gets nothing more until startDma clears OVR. The remaining ranks
    // are still converted and overwrite the data register.
    if (dmaRequests_ && (ADC1->CR2 & ADC_CR2::DMA) != 0 && (ADC1->SR & ADC_SR::OVR) == 0) {
      for (const int stream : kDmaStreams) {
        if (chip_.dma().request(kDmaController, stream, kDmaChannel, ADC1->DR)) {
          taken = true;
          break;
        }
      }
      // Without continuous requests the last transfer ends the requests
      // until the next start re-arms them.
      if (taken && (ADC1->CR2 & ADC_CR2::DDS) == 0 && !chip_.dma().active(kDmaController, 0) &&
          !chip_.dma().active(kDmaController, 4)) {
        // In continuous mode the next scan then finds no taker while the DMA bit is still set,
        // which ends in an overrun.
        dmaRequests_ = false;
      }
    }
    if (taken) {
      ADC1->SR &= ~ADC_SR::EOC;  // the DMA read the data register
    } else if (unread || (ADC1->CR2 & ADC_CR2::DMA) != 0) {
      ADC1->SR |= ADC_SR::OVR;
    }
  }
}

bool Adc::fireDue(TimeUs now) {
  // Relies on kNever comparing later than `now`.
  if (scanDue_ > now) return false;
  ADC1->CR2 &= ~ADC_CR2::SWSTART;
  // A due scan is used up even with the ADC or its clock off: nothing is converted or repeated,
  // yet the call returns true.
  const bool on = (ADC1->CR2 & ADC_CR2::ADON) != 0 && Rcc::apb2Enabled(RCC_APB2ENR::ADC1EN);
  if (on) scan();
  // An overrun ends continuous conversion.
  const bool again = on && (ADC1->CR2 & ADC_CR2::CONT) != 0 && (ADC1->SR & ADC_SR::OVR) == 0;
  // Counted from the due time, not from `now`, so a late call does not stretch the rhythm: due at
  // 110 and served at 115, the next is due at 120.
  scanDue_ = again ? scanDue_ + kScanUs : kNever;
  return true;
}

bool Adc::irqAsserted(int irqn) const {
  if (irqn != ADC_IRQn) return false;
  const std::uint32_t sr = ADC1->SR;
  const std::uint32_t cr1 = ADC1->CR1;
  // A flag counts only together with its own enable bit. Nothing is latched, so the request lasts
  // until the flag or the enable bit is cleared.
  return ((sr & ADC_SR::EOC) != 0 && (cr1 & ADC_CR1::EOCIE) != 0) ||
         ((sr & ADC_SR::JEOC) != 0 && (cr1 & ADC_CR1::JEOCIE) != 0) ||
         ((sr & ADC_SR::AWD) != 0 && (cr1 & ADC_CR1::AWDIE) != 0) ||
         ((sr & ADC_SR::OVR) != 0 && (cr1 & ADC_CR1::OVRIE) != 0);
}

namespace {

ADC_HandleTypeDef* parentOf(DMA_HandleTypeDef* hdma) {
  return static_cast<ADC_HandleTypeDef*>(hdma->Parent);
}

void callHook(const char* name, ADC_HandleTypeDef* hadc) {
  // The hook is looked up by name at each call, and a firmware that does not define it is passed
  // over.
  if (auto hook = Chip::current().hook<void (*)(ADC_HandleTypeDef*)>(name)) hook(hadc);
}

// The end of the regular group's transfer. Only a single conversion (or a
// sequence signalled once at its end) leaves the group busy-free, as the
// library reports it.
void adcDmaComplete(DMA_HandleTypeDef* hdma) {
  ADC_HandleTypeDef* const hadc = parentOf(hdma);
  if (hadc == nullptr) Chip::current().fault("the ADC's DMA handle has no parent (__HAL_LINKDMA)");
  // After an earlier error the end of the transfer is reported through the error hook, and State
  // gets no end-of-conversion bit.
  if ((hadc->State & (HAL_ADC_STATE_ERROR_INTERNAL | HAL_ADC_STATE_ERROR_DMA)) != 0) {
    callHook("HAL_ADC_ErrorCallback", hadc);
    return;
  }
  hadc->State |= HAL_ADC_STATE_REG_EOC;
  const bool softwareStart = (ADC1->CR2 & ADC_CR2::EXTEN_Msk) == 0;
  // A length field of 0 means one conversion. Three ranks with EOCS set are not `single`, so the
  // group stays busy even after a software start.
  const bool single = (ADC1->SQR1 & ADC_SQR1::L_Msk) == 0 || (ADC1->CR2 & ADC_CR2::EOCS) == 0;
  if (softwareStart && hadc->Init.ContinuousConvMode == DISABLE && single) {
    hadc->State = (hadc->State & ~HAL_ADC_STATE_REG_BUSY) | HAL_ADC_STATE_READY;
  }
  // Called last, so that the firmware's hook sees the final State.
  callHook("HAL_ADC_ConvCpltCallback", hadc);
}

void adcDmaHalf(DMA_HandleTypeDef* hdma) {
  ADC_HandleTypeDef* const hadc = parentOf(hdma);
  // A missing parent is passed over here and in adcDmaError, while adcDmaComplete treats it as a
  // fault.
  if (hadc != nullptr) callHook("HAL_ADC_ConvHalfCpltCallback", hadc);
}

void adcDmaError(DMA_HandleTypeDef* hdma) {
  ADC_HandleTypeDef* const hadc = parentOf(hdma);
  if (hadc == nullptr) return;
  // This bit also makes a later adcDmaComplete take its error branch.
  hadc->State |= HAL_ADC_STATE_ERROR_DMA;
  hadc->ErrorCode |= HAL_ADC_ERROR_DMA;
  callHook("HAL_ADC_ErrorCallback", hadc);
}

}  // namespace

}  // namespace vchip
