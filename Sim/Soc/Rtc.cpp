/*
 * Computes the calendar on demand instead of ticking: a date, a second of the day and a start time
 * are stored, and a read adds what has passed on the virtual clock since then. The constructor
 * binds register offsets to handlers, and guarded writes ask writable() first. Setting ISR.INIT
 * folds the elapsed time into the stored values and freezes them, which opens TR, DR and PRER to
 * writes; clearing it counts on from that moment. INITF and RSF are worked out on each ISR read
 * from stored due times. Settings that would need an absent feature raise AccessError.
 */
#include "Rtc.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "StateArchive.h"
#include "f411_rtc.h"
#include "stm32f411xe.h"

namespace soc {
namespace {

// The calendar's features that the model does not carry.
constexpr std::uint32_t kCrUnmodelled =
    RTC_CR::ALRAE | RTC_CR::ALRBE | RTC_CR::WUTE | RTC_CR::TSE | RTC_CR::ADD1H | RTC_CR::SUB1H | RTC_CR::COE;
constexpr std::uint32_t kTafcrUnmodelled =
    RTC_TAFCR::TAMP1E | RTC_TAFCR::TAMPIE | RTC_TAFCR::TAMP2E | RTC_TAFCR::TAMP2TRG | RTC_TAFCR::TAMPTS;
constexpr std::uint32_t kAlrmSsrWritable = RTC_ALRMxSSR::MASKSS_Msk | RTC_ALRMxSSR::SS_Msk;

// A two-digit BCD field: its units digit at `unitsPos`, its tens in `tensMsk`.
// "write 0xCA, 0x53 to RTC WPR first"
std::string unlockHint() {
  char text[48];
  std::snprintf(text, sizeof text, "write 0x%02X, 0x%02X to RTC WPR first", RTC_WPR::KEY1, RTC_WPR::KEY2);
  return text;
}

// The tens digit has its own mask because its width differs between fields. Digits above 9 are not
// rejected, so callers must bound the result: 0x59 gives 59, but a units digit of 0xF counts as
// 15.
unsigned bcd(std::uint32_t value, unsigned unitsPos, unsigned tensPos, std::uint32_t tensMsk) {
  return ((value & tensMsk) >> tensPos) * 10 + field(value, unitsPos, 4);
}
// Takes 0 to 99. The tens land directly above the units, so one shift by the units position places
// both digits: 59 becomes 0x59.
std::uint32_t toBcd(unsigned value) {
  return ((value / 10) << 4) | (value % 10);
}
std::uint32_t dateBits(const CalendarTime& t) {
  return (toBcd(t.year) << RTC_DR::YU_Pos) | (t.weekday << RTC_DR::WDU_Pos) |
         (toBcd(t.month) << RTC_DR::MU_Pos) | (toBcd(t.day) << RTC_DR::DU_Pos);
}

// Years count from 2000, which is itself a leap year because 400 divides it, so no century
// exception falls in the range.
bool leap(unsigned year) {
  return year % 4 == 0;
}  // 2000..2099
// `month` must be 1 to 12, since it indexes the table unchecked.
unsigned daysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// The handlers capture `this` and references to members, so the object must stay at its address
// once built.
Rtc::Rtc(const VirtualClock& clock, const Pwr& pwr, Diagnostics& diagnostics, const Clock& rtcClock)
    : Peripheral("RTC", RTC_BASE, kPeripheralBlockSize),
      clock_(clock),
      pwr_(pwr),
      diagnostics_(diagnostics),
      rtcClock_(rtcClock) {
  auto& r = registers();
  r.define(offsetof(RTC_TypeDef, TR), Register{"TR", [this] { return readTr(); },
                                               [this](std::uint32_t value, std::uint32_t mask) {
                                                 // A byte or half-word write is merged with the
                                                 // current reading, so the fields it leaves out keep
                                                 // their values.
                                                 if (writable("TR", true, true))
                                                   setTime((readTr() & ~mask) | (value & mask));
                                               },
                                               true});
  r.define(offsetof(RTC_TypeDef, DR), Register{"DR", [this] { return readDr(); },
                                               [this](std::uint32_t value, std::uint32_t mask) {
                                                 if (writable("DR", true, true))
                                                   setDate((readDr() & ~mask) | (value & mask));
                                               },
                                               true});
  r.define(offsetof(RTC_TypeDef, CR),
           Register{"CR", [this] { return cr_; },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCr(value, mask); }});
  r.define(offsetof(RTC_TypeDef, ISR),
           Register{"ISR", [this] { return readIsr(); },
                    [this](std::uint32_t value, std::uint32_t mask) { writeIsr(value, mask); }, true});
  r.define(offsetof(RTC_TypeDef, PRER),
           Register{"PRER", [this] { return prer_; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      // Initialisation mode is required because elapsedSyncTicks() applies the
                      // current prescalers to the whole time since startTime_; a change while
                      // counting would rescale time already passed.
                      if (writable("PRER", true, true))
                        writeBits(prer_, value, mask, RTC_PRER::PREDIV_A_Msk | RTC_PRER::PREDIV_S_Msk);
                    }});
  // Makes the write handler for registers that need the key but not initialisation mode. It keeps
  // the `name` pointer, so pass a string literal.
  auto keyed = [this](std::uint32_t& cell, std::uint32_t writableBits, const char* name) {
    return [this, &cell, writableBits, name](std::uint32_t value, std::uint32_t mask) {
      if (writable(name, true, false)) writeBits(cell, value, mask, writableBits);
    };
  };
  r.define(offsetof(RTC_TypeDef, WUTR),
           Register{"WUTR", [this] { return wutr_; }, keyed(wutr_, RTC_WUTR::WUT_Msk, "WUTR")});
  r.define(offsetof(RTC_TypeDef, CALIBR),
           Register{"CALIBR", [this] { return calibr_; },
                    keyed(calibr_, RTC_CALIBR::DCS | RTC_CALIBR::DC_Msk, "CALIBR")});
  r.define(offsetof(RTC_TypeDef, ALRMAR), Register{"ALRMAR", [this] { return alrmar_; },
                                                   keyed(alrmar_, RTC_ALRMxR::WRITABLE_Msk, "ALRMAR")});
  r.define(offsetof(RTC_TypeDef, ALRMBR), Register{"ALRMBR", [this] { return alrmbr_; },
                                                   keyed(alrmbr_, RTC_ALRMxR::WRITABLE_Msk, "ALRMBR")});
  r.define(offsetof(RTC_TypeDef, WPR),
           Register{"WPR", {}, [this](std::uint32_t value, std::uint32_t mask) {
                      // WPR itself cannot ask for the key, but it still needs the backup domain to
                      // be writable.
                      if (!writable("WPR", false, false)) return;
                      const std::uint32_t key = value & mask & RTC_WPR::KEY_Msk;
                      // KEY1 then KEY2 unlocks; anything else locks (RM0383 17.3.5).
                      keyStep_ =
                          key == RTC_WPR::KEY1 ? 1U : (key == RTC_WPR::KEY2 && keyStep_ == 1U ? 2U : 0U);
                    }});
  r.define(offsetof(RTC_TypeDef, SSR),
           Register{"SSR",
                    [this] {
                      const std::uint32_t predivS =
                          (prer_ & RTC_PRER::PREDIV_S_Msk) >> RTC_PRER::PREDIV_S_Pos;
                      // Counts down from PREDIV_S to 0 within each second. With PREDIV_S = 255 and
                      // 300 ticks elapsed, 300 % 256 = 44, so it reads 211.
                      return predivS - static_cast<std::uint32_t>(elapsedSyncTicks() % (predivS + 1));
                    },
                    {},
                    true});
  r.define(offsetof(RTC_TypeDef, SHIFTR),
           Register{"SHIFTR", {}, [](std::uint32_t value, std::uint32_t mask) {
                      // Writing zero asks for no shift and passes silently.
                      if ((value & mask) != 0)
                        throw AccessError("RTC: shifting the clock (SHIFTR) is not modelled");
                    }});
  r.readOnly(offsetof(RTC_TypeDef, TSTR), "TSTR", [] { return 0U; });
  r.readOnly(offsetof(RTC_TypeDef, TSDR), "TSDR", [] { return 0U; });
  r.readOnly(offsetof(RTC_TypeDef, TSSSR), "TSSSR", [] { return 0U; });
  r.define(offsetof(RTC_TypeDef, CALR),
           Register{"CALR", [this] { return calr_; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      if (!writable("CALR", true, false)) return;
                      writeBits(calr_, value, mask,
                                RTC_CALR::CALP | RTC_CALR::CALW8 | RTC_CALR::CALW16 | RTC_CALR::CALM_Msk);
                      // elapsedSyncTicks() applies no calibration, so a nonzero setting stops the
                      // run instead of letting the calendar keep a different rate than the
                      // firmware asked for.
                      if (calr_ != 0) throw AccessError("RTC: smooth calibration (CALR) is not modelled");
                    }});
  // TAFCR needs no key; the tamper inputs are not modelled.
  r.define(offsetof(RTC_TypeDef, TAFCR),
           Register{"TAFCR", [this] { return tafcr_; },
                    [this](std::uint32_t value, std::uint32_t mask) {
                      if (!writable("TAFCR", false, false)) return;
                      writeBits(tafcr_, value, mask, RTC_TAFCR::WRITABLE_Msk);
                      if ((tafcr_ & kTafcrUnmodelled) != 0) {
                        throw AccessError("RTC: tamper detection and time stamps (TAFCR) are not modelled");
                      }
                    }});
  r.define(offsetof(RTC_TypeDef, ALRMASSR), Register{"ALRMASSR", [this] { return alrmassr_; },
                                                     keyed(alrmassr_, kAlrmSsrWritable, "ALRMASSR")});
  r.define(offsetof(RTC_TypeDef, ALRMBSSR), Register{"ALRMBSSR", [this] { return alrmbssr_; },
                                                     keyed(alrmbssr_, kAlrmSsrWritable, "ALRMBSSR")});
  // Ties the array to the register layout, so the loop below defines every backup register, no
  // more and no fewer.
  static_assert(std::tuple_size_v<decltype(backup_)> == sizeof(RTC_TypeDef::BKPR) / sizeof(chip_reg32_t));
  for (std::uint32_t i = 0; i < backup_.size(); ++i) {
    const std::string name = "BKP" + std::to_string(i) + "R";
    r.define(static_cast<std::uint32_t>(offsetof(RTC_TypeDef, BKPR) + 4 * i),
             Register{name, [this, i] { return backup_[i]; },
                      [this, i](std::uint32_t value, std::uint32_t mask) {
                        // Backup registers need DBP but no key, and they share one name in the
                        // notes.
                        if (writable("BKPxR", false, false))
                          writeBits(backup_[i], value, mask, RTC_BKPxR::WRITABLE_Msk);
                      }});
  }
}

void Rtc::reset() {
  keyStep_ = 0;
  init_ = false;
  isrFlags_ = 0;
  // With kNever as due time, INITF and RSF read as 0 until a write to ISR schedules them.
  initfFrom_ = kNever;
  rsfFrom_ = kNever;
  flagDue_ = kNever;
  cr_ = 0;
  prer_ = RTC_PRER::RESET_VALUE;
  wutr_ = RTC_WUTR::RESET_VALUE;
  calibr_ = alrmar_ = alrmbr_ = calr_ = tafcr_ = alrmassr_ = alrmbssr_ = 0;
  backup_ = {};
  // Day 0 is 1 January 2000. Year 0 also makes ISR.INITS read as 0.
  days_ = 0;
  secondOfDay_ = 0;
  weekday_ = 1;
  startTime_ = clock_.now();
}

// Decides whether a guarded write takes effect, and leaves a note if not. Handlers must call it
// before they change any state. The conditions are tested in order and only the first that fails
// is reported, so a locked register in a protected domain is reported as protected.
bool Rtc::writable(const char* registerName, bool needsKey, bool needsInitMode) {
  // The chip ignores these writes; the note tells why.
  std::string reason;
  if (!pwr_.backupWritable()) {
    reason = "the backup domain is write-protected (PWR CR.DBP = 0)";
  } else if (needsKey && keyStep_ != 2) {
    reason = "RTC registers are locked (" + unlockHint() + ")";
  } else if (needsInitMode && !(init_ && rtcClock_.hz() != 0)) {
    reason = "it takes writes in initialisation mode only (RTC ISR.INITF = 0)";
  }
  if (reason.empty()) return true;
  diagnostics_.note(std::string("a write to RTC ") + registerName + " was ignored: " + reason);
  return false;
}

std::uint32_t Rtc::readIsr() const {
  const bool clockRuns = rtcClock_.hz() != 0;
  // The write-allowed flags always read as set, so firmware that waits for them goes on at once.
  std::uint32_t value = isrFlags_ | RTC_ISR::ALRAWF | RTC_ISR::ALRBWF | RTC_ISR::WUTWF;
  const Ps now = clock_.now();
  if (init_) value |= RTC_ISR::INIT;
  // INITF follows INIT only after its due time and with the RTC clock running; without a clock,
  // firmware polling it keeps seeing 0.
  if (init_ && clockRuns && now >= initfFrom_) value |= RTC_ISR::INITF;
  if (!init_ && clockRuns && now >= rsfFrom_) value |= RTC_ISR::RSF;
  // INITS is derived from the year alone, so any date in 2000 reads as not initialised.
  if (calendar().year != 0) value |= RTC_ISR::INITS;
  return value;
}

void Rtc::writeIsr(std::uint32_t value, std::uint32_t mask) {
  if (!pwr_.backupWritable()) {
    diagnostics_.note(
        "a write to RTC ISR was ignored: the backup domain is write-protected (PWR CR.DBP = 0)");
    return;
  }
  // The event flags (bits 13:8) need no key; INIT and RSF do.
  clearOnZero(isrFlags_, value, mask, RTC_ISR::EVENT_FLAGS_Msk);
  if (keyStep_ != 2) {
    // The XOR finds a write that would change INIT. Only that earns a note, so clearing an event
    // flag while locked leaves none.
    if (((value ^ (init_ ? RTC_ISR::INIT : 0U)) & mask & RTC_ISR::INIT) != 0) {
      diagnostics_.note("a write to RTC ISR.INIT was ignored: RTC registers are locked (" + unlockHint() +
                        ")");
    }
    return;
  }
  if ((mask & RTC_ISR::RSF) != 0 && (value & RTC_ISR::RSF) == 0) {
    // Cleared, RSF is set again at the next update of the shadow registers.
    rsfFrom_ = twoRtcPeriods();
    // flagDue_ keeps the earliest scheduled flag time; with the clock stopped the new time is
    // kNever and changes nothing.
    flagDue_ = std::min(flagDue_, rsfFrom_);
  }
  // A byte write that does not cover INIT must not count as INIT = 0, or it would end
  // initialisation mode.
  if ((mask & RTC_ISR::INIT) == 0) return;
  const bool enter = (value & RTC_ISR::INIT) != 0;
  if (enter && !init_) {
    // The calendar stops where it is.
    const CalendarTime now = calendar();
    // The stored values must be updated before init_ is set, because elapsedSyncTicks() returns 0
    // from then on and the time passed would be lost. The date goes through setDate() as register
    // bits, which sets both days_ and weekday_. From a stored 23:59:50 with 20 s elapsed, the next
    // day and second 10 are kept; fractions of a second are dropped.
    setDate(dateBits(now));
    secondOfDay_ = now.hours * 3600 + now.minutes * 60 + now.seconds;
    init_ = true;
    initfFrom_ = twoRtcPeriods();
    flagDue_ = std::min(flagDue_, initfFrom_);
  } else if (!enter && init_) {
    init_ = false;
    // Counting restarts here from the stored date and time, so time spent in initialisation mode
    // is not added.
    startTime_ = clock_.now();
    initfFrom_ = kNever;
    // The shadow registers resynchronise after the next RTCCLK edges.
    rsfFrom_ = twoRtcPeriods();
    flagDue_ = std::min(flagDue_, rsfFrom_);
  }
}

// Gives the time at which a flag scheduled now becomes visible, or kNever without a clock, which
// also avoids dividing by zero. The period is rounded up so that the flag is not early: at 32768
// Hz it is 30517579 ps, and the flag comes 61035158 ps from now.
Ps Rtc::twoRtcPeriods() const {
  const std::uint32_t hz = rtcClock_.hz();
  if (hz == 0) return kNever;
  const Ps period = (1'000'000'000'000ULL + hz - 1) / hz;
  return clock_.now() + 2 * period;
}

void Rtc::writeCr(std::uint32_t value, std::uint32_t mask) {
  if (!writable("CR", true, false)) return;
  // The new value is built in a copy, so cr_ stays unchanged if the check below throws.
  std::uint32_t next = cr_;
  writeBits(next, value, mask, RTC_CR::WRITABLE_Msk);
  if ((next & kCrUnmodelled) != 0) {
    throw AccessError(
        "RTC: alarms, the wake-up timer, time stamps, daylight-saving steps and the calibration "
        "output are not modelled");
  }
  cr_ = next & ~(RTC_CR::ADD1H | RTC_CR::SUB1H);
}

// Ticks of the synchronous prescaler's input since startTime_. Returning 0 in initialisation mode
// or without a clock makes calendar() and SSR show just the stored values.
std::uint64_t Rtc::elapsedSyncTicks() const {
  const std::uint64_t hz = rtcClock_.hz();
  if (init_ || hz == 0) return 0;
  const Ps now = clock_.now();
  const Ps elapsed = now > startTime_ ? now - startTime_ : 0;
  // ck_apre = RTCCLK / (PREDIV_A + 1) drives the synchronous counter.
  const std::uint64_t predivA = (prer_ & RTC_PRER::PREDIV_A_Msk) >> RTC_PRER::PREDIV_A_Pos;
  // At 32768 Hz with PREDIV_A = 127 a tick is 128 * 30517578 = 3906249984 ps, about 1/256 s.
  const std::uint64_t tickPs = (predivA + 1) * (1'000'000'000'000ULL / hz);
  return elapsed / tickPs;
}

// Adds the elapsed whole seconds to the stored time and splits the sum into fields. It changes no
// state, so it can be called at any time.
CalendarTime Rtc::calendar() const {
  const std::uint64_t perSecond = ((prer_ & RTC_PRER::PREDIV_S_Msk) >> RTC_PRER::PREDIV_S_Pos) + 1ULL;
  const std::uint64_t seconds = secondOfDay_ + elapsedSyncTicks() / perSecond;
  std::uint64_t days = days_ + seconds / 86400;
  const std::uint64_t second = seconds % 86400;
  CalendarTime t;
  // The weekday advances from its own stored value and is not derived from the date. Going through
  // 0 to 6 makes 7 wrap to 1: (7 - 1 + 1) % 7 + 1 = 1.
  t.weekday = static_cast<unsigned>((weekday_ - 1 + seconds / 86400) % 7 + 1);
  t.hours = static_cast<unsigned>(second / 3600);
  t.minutes = static_cast<unsigned>(second / 60 % 60);
  t.seconds = static_cast<unsigned>(second % 60);
  // A century here is 100 * 365 + 25 leap days = 36525. The remainder also keeps the year loop at
  // 99 or below.
  days %= 36525;  // the year field wraps after 2099
  unsigned year = 0;
  while (days >= (leap(year) ? 366U : 365U)) days -= leap(year++) ? 366U : 365U;
  // Whole months are taken off what the year loop left. Day 60 of year 0 loses 31 and then 29
  // days, leaving 0 in month 3: 1 March 2000.
  unsigned month = 1;
  while (days >= daysInMonth(year, month)) days -= daysInMonth(year, month++);
  t.year = year;
  t.month = month;
  t.day = static_cast<unsigned>(days) + 1;
  return t;
}

std::uint32_t Rtc::readTr() const {
  const CalendarTime t = calendar();
  unsigned hours = t.hours;
  std::uint32_t pm = 0;
  if ((cr_ & RTC_CR::FMT) != 0) {
    pm = hours >= 12 ? RTC_TR::PM : 0U;
    // Midnight (0) shows as 12 without PM and noon (12) as 12 with PM; 13 becomes 1 PM.
    // secondOfDay_ stays in 24-hour form, so FMT affects only the register view.
    hours = hours % 12 == 0 ? 12 : hours % 12;
  }
  return pm | (toBcd(hours) << RTC_TR::HU_Pos) | (toBcd(t.minutes) << RTC_TR::MNU_Pos) |
         (toBcd(t.seconds) << RTC_TR::SU_Pos);
}

std::uint32_t Rtc::readDr() const {
  const CalendarTime t = calendar();
  return dateBits(t);
}

void Rtc::setTime(std::uint32_t tr) {
  unsigned hours = bcd(tr, RTC_TR::HU_Pos, RTC_TR::HT_Pos, RTC_TR::HT_Msk);
  // Undoes the 12-hour form of readTr(): 12 % 12 is 0, so 12 AM gives hour 0 and 12 PM gives hour
  // 12.
  if ((cr_ & RTC_CR::FMT) != 0) hours = hours % 12 + ((tr & RTC_TR::PM) != 0 ? 12 : 0);
  // Values out of range wrap within their own field and do not carry: 75 minutes are stored as 15,
  // with the hour unchanged.
  secondOfDay_ = (hours % 24) * 3600 + bcd(tr, RTC_TR::MNU_Pos, RTC_TR::MNT_Pos, RTC_TR::MNT_Msk) % 60 * 60 +
                 bcd(tr, RTC_TR::SU_Pos, RTC_TR::ST_Pos, RTC_TR::ST_Msk) % 60;
}

// Turns DR bits into days since 1 January 2000, the inverse of the loops in calendar(). For 1
// March 2000 that is 31 + 29 + 1 - 1 = 60.
void Rtc::setDate(std::uint32_t dr) {
  const unsigned year = bcd(dr, RTC_DR::YU_Pos, RTC_DR::YT_Pos, RTC_DR::YT_Msk) % 100;
  unsigned month = bcd(dr, RTC_DR::MU_Pos, RTC_DR::MT_Pos, RTC_DR::MT);
  // The month must be in range before the day check, because daysInMonth() indexes a table with
  // it. An impossible month or day becomes 1, so 30 February is stored as 1 February.
  month = month < 1 || month > 12 ? 1 : month;
  unsigned day = bcd(dr, RTC_DR::DU_Pos, RTC_DR::DT_Pos, RTC_DR::DT_Msk);
  day = day < 1 || day > daysInMonth(year, month) ? 1 : day;
  std::uint32_t days = 0;
  for (unsigned y = 0; y < year; ++y) days += leap(y) ? 366 : 365;
  for (unsigned m = 1; m < month; ++m) days += daysInMonth(year, m);
  days_ = days + day - 1;
  const unsigned weekday = (dr & RTC_DR::WDU_Msk) >> RTC_DR::WDU_Pos;
  // 0 is not a weekday; replacing it keeps weekday_ at 1 to 7, as the subtraction in calendar()
  // expects.
  weekday_ = weekday == 0 ? 1 : weekday;
}

// One list serves saving and loading, so a new state member must be added here or snapshots lose
// it. The due times and startTime_ are absolute times of clock_ and keep their meaning only if
// that clock is restored too.
void Rtc::archive(state::Archive& archive) {
  archive(keyStep_, init_, isrFlags_, initfFrom_, rsfFrom_, flagDue_, cr_, prer_, wutr_, calibr_, alrmar_,
          alrmbr_, calr_, tafcr_, alrmassr_, alrmbssr_, backup_, days_, secondOfDay_, weekday_, startTime_);
}

}  // namespace soc
