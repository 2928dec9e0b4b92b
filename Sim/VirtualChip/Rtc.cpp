/*
 * Models the real-time clock without a tick: the calendar stays in the TR, DR and SSR registers
 * and is brought up to the chip's present time when advance() is called. advance() turns elapsed
 * microseconds into clock cycles, passes them through the two prescalers and hands whole seconds
 * to addSeconds(), which rolls the time and date. The library calls check their arguments, then
 * change the registers between enterInitMode() and exitInitMode(), which stop and restart the
 * count. Reads must call advance() first, or they return the time of the last update.
 */
#include "Rtc.h"

#include "Chip.h"
#include "Rcc.h"
#include "RegisterBits.h"
#include "Text.h"

namespace vchip {

using namespace bits;

namespace {

// The refusal texts below spell out "1000 ms" themselves, so change them together with this value.
constexpr std::uint32_t kTimeoutMs = 1000;  // the library's RTC time-out
// Written to WPR in this order before a change; kWriteLock ends the sequence on success and on
// failure alike.
constexpr std::uint32_t kWriteKeys[] = {0xCAU, 0x53U};
constexpr std::uint32_t kWriteLock = 0xFFU;

// One decimal digit per four bits: 59 becomes 0x59. Values above 99 don't fit the two digits.
std::uint32_t toBcd(std::uint32_t value) {
  return ((value / 10U) << 4U) | (value % 10U);
}
// Reads the low eight bits only; callers mask off neighbouring fields first, as those would count
// as part of the tens.
std::uint32_t fromBcd(std::uint32_t bcd) {
  return ((bcd >> 4U) & 0xFU) * 10U + (bcd & 0xFU);
}
bool isBcd(std::uint32_t bcd) {
  return (bcd & 0xFU) <= 9U && ((bcd >> 4U) & 0xFU) <= 9U;
}

// Plain numbers, not BCD. The hours follow the format set in CR: 1 to 12 with pm, or 0 to 23 with
// pm false.
struct Clock {
  std::uint32_t hours, minutes, seconds;
  bool pm;
};

Clock readTime() {
  const std::uint32_t tr = RTC->TR;
  // The hours mask stops at 0x3F because bit 22, just above, is PM and would otherwise be read as
  // part of the tens.
  return {fromBcd((tr >> 16U) & 0x3FU), fromBcd((tr >> 8U) & 0x7FU), fromBcd(tr & 0x7FU),
          (tr & RTC_TR::PM) != 0};
}

void writeTime(const Clock& c) {
  RTC->TR = (c.pm ? RTC_TR::PM : 0U) | (toBcd(c.hours) << 16U) | (toBcd(c.minutes) << 8U) | toBcd(c.seconds);
}

// Read from CR on each call, so there is no second copy of the format to keep in step.
bool twelveHour() {
  return (RTC->CR & RTC_CR::FMT) != 0;
}

// Hours 0..23 of the time held in TR.
std::uint32_t hour24(const Clock& c) {
  // In 12-hour format 12 % 12 is 0, so 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
  if (!twelveHour()) return c.hours;
  return (c.hours % 12U) + (c.pm ? 12U : 0U);
}

// The inverse of hour24(): in 12-hour format 0 becomes 12 AM, 12 becomes 12 PM and 13 becomes 1
// PM.
Clock fromHour24(std::uint32_t hour, std::uint32_t minutes, std::uint32_t seconds) {
  if (!twelveHour()) return {hour, minutes, seconds, false};
  const std::uint32_t h12 = hour % 12U == 0 ? 12U : hour % 12U;
  return {h12, minutes, seconds, hour >= 12U};
}

std::uint32_t daysInMonth(std::uint32_t month, std::uint32_t year) {
  if (month == 2U) return year % 4U == 0 ? 29U : 28U;  // years 00-99: every fourth is a leap year
  return month == 4U || month == 6U || month == 9U || month == 11U ? 30U : 31U;
}

// Moves DR on by one day. The weekday is stepped by itself, not derived from the date, so it stays
// as right as the one that was set. 31 December of year 99 becomes 1 January of year 0.
void nextDay() {
  const std::uint32_t dr = RTC->DR;
  std::uint32_t year = fromBcd((dr >> 16U) & 0xFFU);
  std::uint32_t weekday = (dr >> 13U) & 0x7U;
  std::uint32_t month = fromBcd((dr >> 8U) & 0x1FU);
  std::uint32_t day = fromBcd(dr & 0x3FU);
  weekday = weekday >= 7U ? 1U : weekday + 1U;
  // The day is raised before the comparison: 28 February of year 23 gives 29 > 28 and rolls to 1
  // March, while in year 24 the 29th stands.
  if (++day > daysInMonth(month, year)) {
    day = 1;
    if (++month > 12U) {
      month = 1;
      year = (year + 1U) % 100U;
    }
  }
  RTC->DR = (toBcd(year) << 16U) | (weekday << 13U) | (toBcd(month) << 8U) | toBcd(day);
}

}  // namespace

// resetRegisters() reads chip_.now(), so the chip must be able to tell the time before this object
// is built.
Rtc::Rtc(Chip& chip) : chip_(chip) {
  resetRegisters();
}

void Rtc::resetRegisters() {
  RTC->TR = 0;
  RTC->DR = RTC_DR::RESET_VALUE;
  RTC->CR = 0;
  RTC->ISR = RTC_ISR::RESET_VALUE;
  RTC->PRER = RTC_PRER::RESET_VALUE;
  RTC->SSR = 0;
  RTC->TAFCR = 0;
  RTC->WPR = 0;
  for (auto& backup : RTC->BKPR) backup = 0;
  origin_ = chip_.now();
  // A rate of 0 marks the count as stopped: the next advance() adds nothing and only starts a new
  // stretch from its own time.
  hz_ = 0;
  cyclesCounted_ = 0;
  asyncCount_ = 0;
}

void Rtc::backupDomainReset() {
  resetRegisters();
}

// The RTC counts RTCCLK cycles through the asynchronous prescaler
// (PREDIV_A + 1) into the sub-second down-counter SSR (PREDIV_S + 1), whose
// wrap is a second of the calendar. It stands still in initialisation mode.
void Rtc::advance() {
  const TimeUs now = chip_.now();
  const std::uint32_t hz = chip_.rcc().rtcClockHz();
  const bool counting = hz != 0 && (RTC->ISR & RTC_ISR::INIT) == 0;
  // hz_ is the rate of the stretch that ends now, so a change of clock found in this call applies
  // only from here on.
  if (hz_ != 0 && counting) {
    // Counted from origin_, not from the last call, so that rounding doesn't add up: at 32768 Hz a
    // 10 us step is 0.33 of a cycle and would be lost each time. The product needs 128 bits, since
    // 64 would overflow after about 17.8 years of microseconds at that rate.
    const auto total =
        static_cast<std::uint64_t>(static_cast<unsigned __int128>(now - origin_) * hz_ / 1000000U);
    const std::uint64_t cycles = total - cyclesCounted_;
    cyclesCounted_ = total;
    // Both prescaler fields hold the divider minus one, hence the + 1 here and below.
    const std::uint64_t asyncDiv = ((RTC->PRER >> 16U) & 0x7FU) + 1U;
    const std::uint64_t syncDiv = (RTC->PRER & 0x7FFFU) + 1U;
    // The remainder is carried to the next call: with a divider of 128, 100 cycles left over plus
    // 60 new ones make one step of SSR and leave 32.
    const std::uint64_t apre = asyncCount_ + cycles;
    asyncCount_ = static_cast<std::uint32_t>(apre % asyncDiv);
    // SSR counts down, so PREDIV_S - SSR is what has passed of this second. With a divider of 256
    // and SSR at 5, 250 have passed; 10 more make 260, which is one second, and SSR becomes 255 -
    // 4 = 251.
    const std::uint64_t ssrElapsed = (syncDiv - 1U - (RTC->SSR & 0xFFFFU)) + apre / asyncDiv;
    RTC->SSR = static_cast<std::uint32_t>(syncDiv - 1U - ssrElapsed % syncDiv);
    addSeconds(ssrElapsed / syncDiv);
  }
  // Starts a new stretch when the count stops or the rate changes. cyclesCounted_ is relative to
  // origin_, so the two must be reset together; SSR and asyncCount_ keep the part of a second
  // already counted.
  if (!counting || hz != hz_) {
    origin_ = now;
    hz_ = counting ? hz : 0;
    cyclesCounted_ = 0;
  }
}

void Rtc::addSeconds(std::uint64_t seconds) {
  if (seconds == 0) return;
  const Clock c = readTime();
  // Works in seconds of the day: 23:59:50 plus 15 is 86390 + 15 = 86405, so one nextDay() and a
  // rest of 5, which is 00:00:05. The ULL factors keep the sum in 64 bits.
  const std::uint64_t ofDay = hour24(c) * 3600ULL + c.minutes * 60ULL + c.seconds + seconds;
  for (std::uint64_t day = 0; day < ofDay / 86400U; ++day) nextDay();
  const std::uint64_t rest = ofDay % 86400U;
  writeTime(fromHour24(static_cast<std::uint32_t>(rest / 3600U), static_cast<std::uint32_t>(rest / 60U % 60U),
                       static_cast<std::uint32_t>(rest % 60U)));
}

// Reports the refusal itself, so callers just return HAL_ERROR and the message isn't given twice.
bool Rtc::checkHandle(RTC_HandleTypeDef* hrtc) {
  if (hrtc == nullptr) {
    chip_.refuse("hrtc is null");
    return false;
  }
  if (hrtc->Instance != RTC) {
    chip_.refuse("Instance " + addressText(hrtc->Instance) + " is not the RTC");
    return false;
  }
  return true;
}

// Writes reach the RTC only with backup-domain access (PWR_CR.DBP), and
// INITF rises only while the RTC clock runs (RM0383 17.3.5).
bool Rtc::enterInitMode() {
  // Counts the time up to now while INIT is still clear; once it is set, advance() would drop that
  // stretch.
  advance();
  if ((RTC->ISR & RTC_ISR::INITF) != 0) return true;
  const bool ready = chip_.waitTicks(
      kTimeoutMs, [this] { return (PWR->CR & PWR_CR::DBP) != 0 && chip_.rcc().rtcClockHz() != 0; });
  if (!ready) return false;
  RTC->ISR |= RTC_ISR::INIT | RTC_ISR::INITF;
  // Sees INIT and sets hz_ to 0. Without this call the time spent in initialisation mode would be
  // counted after the exit.
  advance();
  return true;
}

bool Rtc::exitInitMode() {
  // RSF is cleared as well, and is set again only once the calendar has synchronised.
  RTC->ISR &= ~(RTC_ISR::INIT | RTC_ISR::INITF | RTC_ISR::RSF);
  RTC->ISR |= RTC_ISR::INITS;
  // Restarts the count from this moment, because hz_ was 0 during initialisation mode.
  advance();
  // With the shadow registers bypassed there is nothing to synchronise, so no wait is needed.
  if ((RTC->CR & RTC_CR::BYPSHAD) != 0) return true;
  const bool synchronised = chip_.waitTicks(kTimeoutMs, [this] { return chip_.rcc().rtcClockHz() != 0; });
  if (synchronised) RTC->ISR |= RTC_ISR::RSF;
  return synchronised;
}

HAL_StatusTypeDef Rtc::init(RTC_HandleTypeDef* hrtc) {
  if (!checkHandle(hrtc)) return HAL_ERROR;
  const RTC_InitTypeDef& in = hrtc->Init;
  if (in.HourFormat != RTC_HOURFORMAT_24 && in.HourFormat != RTC_HOURFORMAT_12) {
    return chip_.refuse(notOneOf("Init.HourFormat", in.HourFormat, "RTC_HOURFORMAT_24, RTC_HOURFORMAT_12"));
  }
  if (in.AsynchPrediv > 0x7FU) return chip_.refuse(outOfRange("Init.AsynchPrediv", in.AsynchPrediv, 0, 0x7F));
  if (in.SynchPrediv > 0x7FFFU)
    return chip_.refuse(outOfRange("Init.SynchPrediv", in.SynchPrediv, 0, 0x7FFF));
  if ((in.OutPut & ~RTC_CR::OSEL_Msk) != 0)
    return chip_.refuse(notOneOf("Init.OutPut", in.OutPut, "RTC_OUTPUT_x"));
  if (in.OutPutPolarity != RTC_OUTPUT_POLARITY_HIGH && in.OutPutPolarity != RTC_OUTPUT_POLARITY_LOW) {
    return chip_.refuse(notOneOf("Init.OutPutPolarity", in.OutPutPolarity, "RTC_OUTPUT_POLARITY_x"));
  }
  if (in.OutPutType != RTC_OUTPUT_TYPE_OPENDRAIN && in.OutPutType != RTC_OUTPUT_TYPE_PUSHPULL) {
    return chip_.refuse(notOneOf("Init.OutPutType", in.OutPutType, "RTC_OUTPUT_TYPE_x"));
  }
  // The hook runs only for a handle in the reset state, after the arguments are checked and before
  // enterInitMode() needs a clock, so the firmware can switch the RTC clock on there.
  if (hrtc->State == HAL_RTC_STATE_RESET) {
    hrtc->Lock = HAL_UNLOCKED;
    if (auto hook = chip_.hook<void (*)(RTC_HandleTypeDef*)>("HAL_RTC_MspInit")) hook(hrtc);
  }
  hrtc->State = HAL_RTC_STATE_BUSY;
  for (std::uint32_t key : kWriteKeys) RTC->WPR = key;
  if (!enterInitMode()) {
    RTC->WPR = kWriteLock;
    hrtc->State = HAL_RTC_STATE_ERROR;
    return chip_.refuse(
        "the RTC did not enter initialisation mode within 1000 ms: it has no running clock "
        "(RCC_BDCR.RTCEN and RTCSEL, the LSE) or no backup-domain access (PWR_CR.DBP)");
  }
  // The library's constants are already in register position, so they are ORed in without shifts.
  // Other bits of CR, such as BKP, keep their values.
  RTC->CR = (RTC->CR & ~(RTC_CR::FMT | RTC_CR::OSEL_Msk | RTC_CR::POL)) | in.HourFormat | in.OutPut |
            in.OutPutPolarity;
  RTC->PRER = in.SynchPrediv | (in.AsynchPrediv << 16U);
  // Starts a full second. SSR must not exceed the new PREDIV_S, or the unsigned subtraction in
  // advance() would wrap round.
  RTC->SSR = in.SynchPrediv;
  asyncCount_ = 0;
  if (!exitInitMode()) {
    RTC->WPR = kWriteLock;
    hrtc->State = HAL_RTC_STATE_ERROR;
    return chip_.refuse("the RTC's calendar did not synchronise within 1000 ms");
  }
  RTC->TAFCR = (RTC->TAFCR & ~RTC_TAFCR::ALARMOUTTYPE) | in.OutPutType;
  RTC->WPR = kWriteLock;
  hrtc->State = HAL_RTC_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef Rtc::setTime(RTC_HandleTypeDef* hrtc, const RTC_TimeTypeDef* time, std::uint32_t format) {
  if (!checkHandle(hrtc)) return HAL_ERROR;
  if (time == nullptr) return chip_.refuse("sTime is null");
  if (format != RTC_FORMAT_BIN && format != RTC_FORMAT_BCD)
    return chip_.refuse(notOneOf("Format", format, "RTC_FORMAT_BIN, RTC_FORMAT_BCD"));
  // Must come before the conversion: fromBcd(0x1A) is 20, which would pass the range check for
  // hours.
  if (format == RTC_FORMAT_BCD && !(isBcd(time->Hours) && isBcd(time->Minutes) && isBcd(time->Seconds))) {
    return chip_.refuse("the time is not in BCD");
  }
  const auto value = [format](std::uint32_t v) { return format == RTC_FORMAT_BIN ? v : fromBcd(v); };
  const std::uint32_t hours = value(time->Hours);
  const bool twelve = twelveHour();
  if (twelve) {
    if (hours < 1U || hours > 12U) return chip_.refuse(outOfRange("Hours", hours, 1, 12));
    if (time->TimeFormat != RTC_HOURFORMAT12_AM && time->TimeFormat != RTC_HOURFORMAT12_PM) {
      return chip_.refuse(
          notOneOf("TimeFormat", time->TimeFormat, "RTC_HOURFORMAT12_AM, RTC_HOURFORMAT12_PM"));
    }
  } else if (hours > 23U) {
    return chip_.refuse(outOfRange("Hours", hours, 0, 23));
  }
  if (value(time->Minutes) > 59U) return chip_.refuse(outOfRange("Minutes", value(time->Minutes), 0, 59));
  if (value(time->Seconds) > 59U) return chip_.refuse(outOfRange("Seconds", value(time->Seconds), 0, 59));
  if (time->DayLightSaving != RTC_DAYLIGHTSAVING_NONE && time->DayLightSaving != RTC_DAYLIGHTSAVING_ADD1H &&
      time->DayLightSaving != RTC_DAYLIGHTSAVING_SUB1H) {
    return chip_.refuse(notOneOf("DayLightSaving", time->DayLightSaving, "RTC_DAYLIGHTSAVING_x"));
  }
  if (time->StoreOperation != RTC_STOREOPERATION_RESET && time->StoreOperation != RTC_STOREOPERATION_SET) {
    return chip_.refuse(notOneOf("StoreOperation", time->StoreOperation, "RTC_STOREOPERATION_x"));
  }
  // Arguments are checked first, so a bad call is refused even on a locked handle. HAL_BUSY leaves
  // the handle and the registers as they were.
  if (hrtc->Lock == HAL_LOCKED) return HAL_BUSY;
  hrtc->Lock = HAL_LOCKED;
  hrtc->State = HAL_RTC_STATE_BUSY;
  for (std::uint32_t key : kWriteKeys) RTC->WPR = key;
  if (!enterInitMode()) {
    RTC->WPR = kWriteLock;
    hrtc->State = HAL_RTC_STATE_ERROR;
    // The lock is released on failure too, or each later call on this handle would return
    // HAL_BUSY.
    hrtc->Lock = HAL_UNLOCKED;
    return chip_.refuse("the RTC did not enter initialisation mode within 1000 ms");
  }
  writeTime(
      {hours, value(time->Minutes), value(time->Seconds), twelve && time->TimeFormat == RTC_HOURFORMAT12_PM});
  RTC->CR = (RTC->CR & ~RTC_CR::BKP) | time->StoreOperation;
  // ADD1H / SUB1H act once on the calendar and read back as 0 (RM0383 17.6.3).
  const Clock c = readTime();
  // The hour is shifted in 24-hour form so that AM and PM follow: 11 AM plus one is 12, written as
  // 12 PM. Adding to 23 wraps to 0 and leaves the date alone; hour 0 is not lowered.
  const std::uint32_t h = hour24(c);
  if (time->DayLightSaving == RTC_DAYLIGHTSAVING_ADD1H)
    writeTime(fromHour24((h + 1U) % 24U, c.minutes, c.seconds));
  if (time->DayLightSaving == RTC_DAYLIGHTSAVING_SUB1H && h != 0)
    writeTime(fromHour24(h - 1U, c.minutes, c.seconds));
  const bool synchronised = exitInitMode();
  RTC->WPR = kWriteLock;
  hrtc->Lock = HAL_UNLOCKED;
  if (!synchronised) {
    hrtc->State = HAL_RTC_STATE_ERROR;
    return chip_.refuse("the RTC's calendar did not synchronise within 1000 ms");
  }
  hrtc->State = HAL_RTC_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef Rtc::setDate(RTC_HandleTypeDef* hrtc, const RTC_DateTypeDef* date, std::uint32_t format) {
  if (!checkHandle(hrtc)) return HAL_ERROR;
  if (date == nullptr) return chip_.refuse("sDate is null");
  if (format != RTC_FORMAT_BIN && format != RTC_FORMAT_BCD)
    return chip_.refuse(notOneOf("Format", format, "RTC_FORMAT_BIN, RTC_FORMAT_BCD"));
  if (format == RTC_FORMAT_BCD && !(isBcd(date->Year) && isBcd(date->Month) && isBcd(date->Date))) {
    return chip_.refuse("the date is not in BCD");
  }
  const auto value = [format](std::uint32_t v) { return format == RTC_FORMAT_BIN ? v : fromBcd(v); };
  const std::uint32_t year = value(date->Year);
  const std::uint32_t month = value(date->Month);
  const std::uint32_t day = value(date->Date);
  if (year > 99U) return chip_.refuse(outOfRange("Year", year, 0, 99));
  if (month < 1U || month > 12U) return chip_.refuse(outOfRange("Month", month, 1, 12));
  if (day < 1U || day > 31U) return chip_.refuse(outOfRange("Date", day, 1, 31));
  // nextDay() steps the weekday from 1 to 7, so 0 is refused here.
  if (date->WeekDay < RTC_WEEKDAY_MONDAY || date->WeekDay > RTC_WEEKDAY_SUNDAY) {
    return chip_.refuse(outOfRange("WeekDay", date->WeekDay, 1, 7));
  }
  if (hrtc->Lock == HAL_LOCKED) return HAL_BUSY;
  hrtc->Lock = HAL_LOCKED;
  hrtc->State = HAL_RTC_STATE_BUSY;
  for (std::uint32_t key : kWriteKeys) RTC->WPR = key;
  if (!enterInitMode()) {
    RTC->WPR = kWriteLock;
    hrtc->State = HAL_RTC_STATE_ERROR;
    hrtc->Lock = HAL_UNLOCKED;
    return chip_.refuse("the RTC did not enter initialisation mode within 1000 ms");
  }
  // The same layout that nextDay() unpacks. The weekday is stored as given and not compared with
  // the date.
  RTC->DR = (toBcd(year) << 16U) | (std::uint32_t{date->WeekDay} << 13U) | (toBcd(month) << 8U) | toBcd(day);
  const bool synchronised = exitInitMode();
  RTC->WPR = kWriteLock;
  hrtc->Lock = HAL_UNLOCKED;
  if (!synchronised) {
    hrtc->State = HAL_RTC_STATE_ERROR;
    return chip_.refuse("the RTC's calendar did not synchronise within 1000 ms");
  }
  hrtc->State = HAL_RTC_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef Rtc::getTime(RTC_HandleTypeDef* hrtc, RTC_TimeTypeDef* time, std::uint32_t format) {
  if (!checkHandle(hrtc)) return HAL_ERROR;
  if (time == nullptr) return chip_.refuse("sTime is null");
  if (format != RTC_FORMAT_BIN && format != RTC_FORMAT_BCD)
    return chip_.refuse(notOneOf("Format", format, "RTC_FORMAT_BIN, RTC_FORMAT_BCD"));
  advance();
  const Clock c = readTime();
  const auto out = [format](std::uint32_t v) {
    return static_cast<std::uint8_t>(format == RTC_FORMAT_BIN ? v : toBcd(v));
  };
  // Both values are needed for the fraction of a second, (SecondFraction - SubSeconds) /
  // (SecondFraction + 1): 255 and 191 give 64 / 256, a quarter of a second.
  time->SubSeconds = RTC->SSR & 0xFFFFU;
  time->SecondFraction = RTC->PRER & 0x7FFFU;
  time->Hours = out(c.hours);
  time->Minutes = out(c.minutes);
  time->Seconds = out(c.seconds);
  time->TimeFormat = c.pm ? RTC_HOURFORMAT12_PM : RTC_HOURFORMAT12_AM;
  return HAL_OK;
}

HAL_StatusTypeDef Rtc::getDate(RTC_HandleTypeDef* hrtc, RTC_DateTypeDef* date, std::uint32_t format) {
  if (!checkHandle(hrtc)) return HAL_ERROR;
  if (date == nullptr) return chip_.refuse("sDate is null");
  if (format != RTC_FORMAT_BIN && format != RTC_FORMAT_BCD)
    return chip_.refuse(notOneOf("Format", format, "RTC_FORMAT_BIN, RTC_FORMAT_BCD"));
  // A midnight passed since the last call reaches DR only through this update.
  advance();
  const std::uint32_t dr = RTC->DR;
  // DR is already BCD, so here the binary format is the one converted, the reverse of getTime(),
  // where readTime() has decoded the digits.
  const auto out = [format](std::uint32_t bcd) {
    return static_cast<std::uint8_t>(format == RTC_FORMAT_BIN ? fromBcd(bcd) : bcd);
  };
  date->Year = out((dr >> 16U) & 0xFFU);
  date->Month = out((dr >> 8U) & 0x1FU);
  date->Date = out(dr & 0x3FU);
  date->WeekDay = static_cast<std::uint8_t>((dr >> 13U) & 0x7U);
  return HAL_OK;
}

}  // namespace vchip
