// The real-time clock (RM0383 chapter 17): write protection (PWR CR.DBP and
// the WPR key sequence), initialisation mode, the prescalers, the calendar
// in BCD (24- or 12-hour format, date and weekday, leap years), the shadow
// register synchronisation flag, the sub-second register and the backup
// registers. The calendar counts at RTCCLK / (PREDIV_A + 1) / (PREDIV_S + 1)
// once initialisation mode ends, while the RTC clock runs.
#pragma once

#include <array>
#include <cstdint>

#include "Peripheral.h"
#include "Pwr.h"
#include "Signals.h"
#include "TimedDevice.h"
#include "VirtualClock.h"
#include "f411_rtc.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

struct CalendarTime {
  unsigned year = 0;  // 0..99, from 2000
  unsigned month = 1, day = 1, weekday = 1;
  unsigned hours = 0, minutes = 0, seconds = 0;
};

class Rtc : public Peripheral, public TimedDevice {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  // `rtcClock`: the RTC's clock from the RCC (0 Hz when none runs).
  Rtc(const VirtualClock& clock, const Pwr& pwr, Diagnostics& diagnostics, const Clock& rtcClock);

  CalendarTime calendar() const;
  // Backup domain reset (RCC BDCR.BDRST): everything back to reset values.
  void reset() override;

  // INITF and RSF come a few RTC clock periods after they are asked for:
  // their time is an event, so that a wait on them ends then.
  Ps nextEvent() const override { return flagDue_; }
  void advanceTo(Ps time) override {
    if (flagDue_ <= time) flagDue_ = kNever;
  }

 private:
  bool writable(const char* registerName, bool needsKey, bool needsInitMode);
  std::uint32_t readIsr() const;
  // Two periods of the RTC clock from now (RM0383 17.3.5, 17.3.6): the
  // clock synchronisation before INITF, the shadow update before RSF.
  Ps twoRtcPeriods() const;
  void writeIsr(std::uint32_t value, std::uint32_t mask);
  void writeCr(std::uint32_t value, std::uint32_t mask);
  // Seconds since the calendar was set, and the ticks of the current second.
  std::uint64_t elapsedSyncTicks() const;
  std::uint32_t readTr() const;
  std::uint32_t readDr() const;
  void setTime(std::uint32_t tr);
  void setDate(std::uint32_t dr);

  const VirtualClock& clock_;
  const Pwr& pwr_;
  Diagnostics& diagnostics_;
  const Clock& rtcClock_;
  unsigned keyStep_ = 0;  // 2: unlocked
  bool init_ = false;
  std::uint32_t isrFlags_ = 0;  // the event flags
  Ps initfFrom_ = kNever;       // INITF reads 1 from then on, in initialisation mode
  Ps rsfFrom_ = kNever;         // RSF reads 1 from then on, out of it
  Ps flagDue_ = kNever;
  std::uint32_t cr_ = 0;
  std::uint32_t prer_ = RTC_PRER::RESET_VALUE;
  std::uint32_t wutr_ = RTC_WUTR::RESET_VALUE, calibr_ = 0, alrmar_ = 0, alrmbr_ = 0, calr_ = 0, tafcr_ = 0;
  std::uint32_t alrmassr_ = 0, alrmbssr_ = 0;
  std::array<std::uint32_t, 20> backup_{};
  // The calendar: days since 2000-01-01 and seconds of the day when it was
  // set, counting from startTime_ since initialisation mode ended.
  std::uint32_t days_ = 0;
  std::uint32_t secondOfDay_ = 0;
  unsigned weekday_ = 1;
  Ps startTime_ = 0;
};

}  // namespace soc
