// The real-time clock (RM0383 chapter 17): prescalers, hour format and
// alarm output, and the calendar in BCD. Every write goes through the
// write-protection keys and, for the calendar and the prescalers, through
// initialisation mode (RM0383 17.3.5, 17.3.7).
#include "stm32f4xx_hal.h"

#include "f411_chip.h"
#include "f411_rtc.h"

namespace {

using f411::modify;

uint32_t toBcd(uint32_t value) {
  return ((value / 10U) << 4) | (value % 10U);
}

uint32_t fromBcd(uint32_t value) {
  return (value >> 4) * 10U + (value & 0xFU);
}

bool validBcd(uint32_t value) {
  return (value & 0xFU) <= 9U && (value >> 4) <= 9U;
}

// A calendar field given in `format`, as BCD; false if it is no number in
// [low, high].
bool fieldToBcd(uint32_t value, uint32_t format, uint32_t low, uint32_t high, uint32_t& bcd) {
  if (format == RTC_FORMAT_BCD) {
    if (value > 0xFFU || !validBcd(value)) return false;
    bcd = value;
  } else {
    if (value > 99U) return false;
    bcd = toBcd(value);
  }
  const uint32_t number = fromBcd(bcd);
  return number >= low && number <= high;
}

void openRegisters(RTC_TypeDef* rtc) {
  rtc->WPR = RTC_WPR::KEY1;
  rtc->WPR = RTC_WPR::KEY2;
}

void closeRegisters(RTC_TypeDef* rtc) {
  rtc->WPR = RTC_WPR::LOCK;
}

// Initialisation mode stops the calendar so that it can be loaded; INITF
// confirms it about two RTCCLK periods after INIT (RM0383 17.3.7).
bool enterInitMode(RTC_TypeDef* rtc) {
  if ((rtc->ISR & RTC_ISR::INITF) != 0U) return true;
  rtc->ISR = RTC_ISR::INIT | RTC_ISR::RC_W0_Msk;
  return f411::waitForBits(rtc->ISR, RTC_ISR::INITF, RTC_ISR::INITF, f411::kRtcTimeoutMs);
}

void exitInitMode(RTC_TypeDef* rtc) {
  rtc->ISR = RTC_ISR::RC_W0_Msk;
}

// With the shadow registers in use (BYPSHAD clear), a read returns the new
// calendar only once RSF is set again (RM0383 17.3.8).
bool waitForSynchro(RTC_TypeDef* rtc) {
  if ((rtc->CR & RTC_CR::BYPSHAD) != 0U) return true;
  rtc->ISR = RTC_ISR::RC_W0_Msk & ~RTC_ISR::RSF;
  return f411::waitForBits(rtc->ISR, RTC_ISR::RSF, RTC_ISR::RSF, f411::kRtcTimeoutMs);
}

// Loads one calendar register in initialisation mode, and changes the CR
// bits crClear / crSet there too (a time's daylight-saving and store bits).
HAL_StatusTypeDef writeCalendar(RTC_HandleTypeDef* hrtc, chip_reg32_t& reg, uint32_t value, uint32_t crClear,
                                uint32_t crSet) {
  if (!f411::tryLock(hrtc->Lock)) return HAL_BUSY;
  hrtc->State = HAL_RTC_STATE_BUSY;
  RTC_TypeDef* const rtc = hrtc->Instance;
  openRegisters(rtc);
  HAL_StatusTypeDef status = HAL_TIMEOUT;
  if (enterInitMode(rtc)) {
    reg = value;
    if (crClear != 0U || crSet != 0U) modify(rtc->CR, crClear, crSet);
    exitInitMode(rtc);
    if (waitForSynchro(rtc)) status = HAL_OK;
  }
  closeRegisters(rtc);
  hrtc->State = status == HAL_OK ? HAL_RTC_STATE_READY : HAL_RTC_STATE_TIMEOUT;
  f411::unlock(hrtc->Lock);
  return status;
}

bool validInit(const RTC_InitTypeDef& init) {
  return (init.HourFormat == RTC_HOURFORMAT_24 || init.HourFormat == RTC_HOURFORMAT_12) &&
         init.AsynchPrediv <= (RTC_PRER::PREDIV_A_Msk >> RTC_PRER::PREDIV_A_Pos) &&
         init.SynchPrediv <= RTC_PRER::PREDIV_S_Msk && (init.OutPut & ~RTC_CR::OSEL_Msk) == 0U &&
         (init.OutPutPolarity & ~RTC_CR::POL) == 0U && (init.OutPutType & ~RTC_TAFCR::ALARMOUTTYPE) == 0U;
}

}  // namespace

extern "C" {

// Hour format, alarm output and the two prescalers; PRER takes its two
// fields in two separate writes (RM0383 17.6.5).
HAL_StatusTypeDef HAL_RTC_Init(RTC_HandleTypeDef* hrtc) {
  if (hrtc == nullptr || hrtc->Instance != RTC || !validInit(hrtc->Init)) return HAL_ERROR;
  const RTC_InitTypeDef& init = hrtc->Init;
  if (hrtc->State == HAL_RTC_STATE_RESET) {
    hrtc->Lock = HAL_UNLOCKED;
    HAL_RTC_MspInit(hrtc);
  }
  hrtc->State = HAL_RTC_STATE_BUSY;
  RTC_TypeDef* const rtc = hrtc->Instance;
  openRegisters(rtc);
  if (!enterInitMode(rtc)) {
    closeRegisters(rtc);
    hrtc->State = HAL_RTC_STATE_TIMEOUT;
    return HAL_TIMEOUT;
  }
  modify(rtc->CR, RTC_CR::FMT | RTC_CR::OSEL_Msk | RTC_CR::POL,
         init.HourFormat | init.OutPut | init.OutPutPolarity);
  rtc->PRER = init.SynchPrediv;
  rtc->PRER = init.SynchPrediv | (init.AsynchPrediv << RTC_PRER::PREDIV_A_Pos);
  exitInitMode(rtc);
  const bool synchronised = waitForSynchro(rtc);
  modify(rtc->TAFCR, RTC_TAFCR::ALARMOUTTYPE, init.OutPutType);
  closeRegisters(rtc);
  hrtc->State = synchronised ? HAL_RTC_STATE_READY : HAL_RTC_STATE_TIMEOUT;
  return synchronised ? HAL_OK : HAL_TIMEOUT;
}

// The time of day, in binary or BCD. In 12-hour format the hours run
// 1..12 with TimeFormat AM or PM; in 24-hour format 0..23.
HAL_StatusTypeDef HAL_RTC_SetTime(RTC_HandleTypeDef* hrtc, RTC_TimeTypeDef* sTime, uint32_t Format) {
  if (hrtc == nullptr || sTime == nullptr || (Format != RTC_FORMAT_BIN && Format != RTC_FORMAT_BCD))
    return HAL_ERROR;
  const bool twelveHour = (hrtc->Instance->CR & RTC_CR::FMT) != 0U;
  uint32_t hours = 0U;
  uint32_t minutes = 0U;
  uint32_t seconds = 0U;
  if (!fieldToBcd(sTime->Hours, Format, twelveHour ? 1U : 0U, twelveHour ? 12U : 23U, hours) ||
      !fieldToBcd(sTime->Minutes, Format, 0U, 59U, minutes) ||
      !fieldToBcd(sTime->Seconds, Format, 0U, 59U, seconds) ||
      (twelveHour && sTime->TimeFormat > RTC_HOURFORMAT12_PM) ||
      (sTime->DayLightSaving != RTC_DAYLIGHTSAVING_NONE &&
       sTime->DayLightSaving != RTC_DAYLIGHTSAVING_ADD1H &&
       sTime->DayLightSaving != RTC_DAYLIGHTSAVING_SUB1H) ||
      (sTime->StoreOperation & ~RTC_CR::BKP) != 0U) {
    return HAL_ERROR;
  }
  const uint32_t pm = twelveHour && sTime->TimeFormat == RTC_HOURFORMAT12_PM ? RTC_TR::PM : 0U;
  const uint32_t tr =
      (hours << RTC_TR::HU_Pos) | (minutes << RTC_TR::MNU_Pos) | (seconds << RTC_TR::SU_Pos) | pm;
  return writeCalendar(hrtc, hrtc->Instance->TR, tr & ~RTC_TR::RESERVED_Msk, RTC_CR::BKP,
                       sTime->DayLightSaving | sTime->StoreOperation);
}

// The date, in binary or BCD: year 0..99, month 1..12, day 1..31, week day
// 1 (Monday) .. 7.
HAL_StatusTypeDef HAL_RTC_SetDate(RTC_HandleTypeDef* hrtc, RTC_DateTypeDef* sDate, uint32_t Format) {
  if (hrtc == nullptr || sDate == nullptr || (Format != RTC_FORMAT_BIN && Format != RTC_FORMAT_BCD))
    return HAL_ERROR;
  uint32_t year = 0U;
  uint32_t month = 0U;
  uint32_t day = 0U;
  if (!fieldToBcd(sDate->Year, Format, 0U, 99U, year) || !fieldToBcd(sDate->Month, Format, 1U, 12U, month) ||
      !fieldToBcd(sDate->Date, Format, 1U, 31U, day) || sDate->WeekDay < RTC_WEEKDAY_MONDAY ||
      sDate->WeekDay > RTC_WEEKDAY_SUNDAY) {
    return HAL_ERROR;
  }
  const uint32_t dr = (year << RTC_DR::YU_Pos) | (static_cast<uint32_t>(sDate->WeekDay) << RTC_DR::WDU_Pos) |
                      (month << RTC_DR::MU_Pos) | (day << RTC_DR::DU_Pos);
  return writeCalendar(hrtc, hrtc->Instance->DR, dr & ~RTC_DR::RESERVED_Msk, 0U, 0U);
}

__attribute__((weak)) void HAL_RTC_MspInit(RTC_HandleTypeDef* hrtc) {
  (void)hrtc;
}

}  // extern "C"
