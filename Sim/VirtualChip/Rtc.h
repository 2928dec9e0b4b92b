// The real-time clock (RM0383 chapter 17): prescalers, the BCD calendar in
// TR/DR that counts on from the RTC clock (the LSE on this board) with
// virtual time, initialisation mode, and the backup domain it lives in.
#pragma once

#include <cstdint>

#include "BoardLink.h"
#include "stm32f4xx_hal.h"

namespace vchip {

class Chip;

class Rtc {
 public:
  explicit Rtc(Chip& chip);

  HAL_StatusTypeDef init(RTC_HandleTypeDef* hrtc);
  HAL_StatusTypeDef setTime(RTC_HandleTypeDef* hrtc, const RTC_TimeTypeDef* time, std::uint32_t format);
  HAL_StatusTypeDef setDate(RTC_HandleTypeDef* hrtc, const RTC_DateTypeDef* date, std::uint32_t format);
  HAL_StatusTypeDef getTime(RTC_HandleTypeDef* hrtc, RTC_TimeTypeDef* time, std::uint32_t format);
  HAL_StatusTypeDef getDate(RTC_HandleTypeDef* hrtc, RTC_DateTypeDef* date, std::uint32_t format);
  // RCC_BDCR.BDRST: the RTC's registers back to their reset values.
  void backupDomainReset();

 private:
  bool checkHandle(RTC_HandleTypeDef* hrtc);
  void resetRegisters();
  // Brings TR, DR and SSR up to the present.
  void advance();
  void addSeconds(std::uint64_t seconds);
  bool enterInitMode();
  bool exitInitMode();

  Chip& chip_;
  TimeUs origin_ = 0;     // from when the clock cycles below count
  std::uint32_t hz_ = 0;  // the RTC clock they count at
  std::uint64_t cyclesCounted_ = 0;
  std::uint32_t asyncCount_ = 0;  // the asynchronous prescaler's count
};

}  // namespace vchip
