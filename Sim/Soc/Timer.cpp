/*
 * Models an up-counting timer without ticking it: while it runs, the count follows from a base
 * time, a base count and the length of one count; while it is stopped, heldCount_ keeps it.
 * Register handlers store what is written and rebase the count where needed, and rebase also sets
 * the time of the next overflow. advanceTo performs the overflows that are due, and must have
 * caught up before counterAt is asked about a time, because only an update event wraps the count
 * at ARR.
 */
#include "Timer.h"

#include <cstddef>

#include "StateArchive.h"
#include "stm32f411xe.h"

namespace soc {

Timer::Timer(std::string blockName, std::uint32_t base, Kind kind, const VirtualClock& clock,
             const Clock& timerClock, std::vector<std::uint32_t> lineFlags)
    : Peripheral(std::move(blockName), base, kPeripheralBlockSize),
      kind_(kind),
      clock_(clock),
      timerClock_(timerClock) {
  for (std::uint32_t flags : lineFlags) lines_.push_back(Line{flags, IrqLine{}});
  // "The peripheral registers can be accessed by half-words or words."
  setWidths(kHalfWords | kWords, kHalfWords | kWords,
            this->name() + " takes half-word and word accesses only");
  defineRegisters();
}

void Timer::defineRegisters() {
  auto& r = registers();
  const bool advanced = kind_ == Kind::Advanced;
  // Makes the write handler for registers with no side effect beyond channel 1's output. The
  // handler keeps this and a reference to the member itself, so the Timer must stay at the address
  // where it was built.
  auto write = [this](std::uint32_t& cell, std::uint32_t writable) {
    return [this, &cell, writable](std::uint32_t value, std::uint32_t mask) {
      writeBits(cell, value, mask, writable);
      changed();
    };
  };
  r.define(offsetof(TIM_TypeDef, CR1),
           Register{"CR1", [this] { return cr1_; },
                    [this](std::uint32_t value, std::uint32_t mask) { writeCr1(value, mask); }});
  r.define(offsetof(TIM_TypeDef, DIER),
           Register{"DIER", [this] { return dier_; },
                    [this, advanced](std::uint32_t value, std::uint32_t mask) {
                      // The new value is checked in a copy, so a rejected write throws with dier_
                      // unchanged.
                      std::uint32_t next = dier_;
                      writeBits(next, value, mask,
                                advanced ? TIMx_DIER::TIM1_WRITABLE_Msk : TIMx_DIER::TIM10_11_WRITABLE_Msk);
                      if ((next & ~TIMx_DIER::UIE) != 0) {
                        throw AccessError(name() + ": only the update interrupt (DIER.UIE) is modelled");
                      }
                      dier_ = next;
                      updateLines();
                      changed();
                    }});
  r.define(offsetof(TIM_TypeDef, SR),
           Register{"SR", [this] { return sr_; },
                    [this, advanced](std::uint32_t value, std::uint32_t mask) {
                      // Writing 0 clears a flag and writing 1 keeps it, so all ones except UIF
                      // clears UIF alone.
                      clearOnZero(sr_, value, mask,
                                  advanced ? TIMx_SR::TIM1_FLAGS_Msk : TIMx_SR::TIM10_11_FLAGS_Msk);
                      updateLines();
                    },
                    true});
  r.define(offsetof(TIM_TypeDef, EGR),
           Register{"EGR", {}, [this, advanced](std::uint32_t value, std::uint32_t mask) {
                      writeEgr(value & mask &
                               (advanced ? TIMx_EGR::TIM1_WRITABLE_Msk : TIMx_EGR::TIM10_11_WRITABLE_Msk));
                    }});
  r.define(
      offsetof(TIM_TypeDef, CCMR1),
      Register{"CCMR1", [this] { return ccmr1_; },
               write(ccmr1_, advanced ? TIMx_CCMR1::TIM1_WRITABLE_Msk : TIMx_CCMR1::TIM10_11_WRITABLE_Msk)});
  r.define(offsetof(TIM_TypeDef, CCER), Register{"CCER", [this] { return ccer_; },
                                                 write(ccer_, advanced ? TIMx_CCER::TIM1_WRITABLE_Msk
                                                                       : TIMx_CCER::TIM10_11_WRITABLE_Msk)});
  r.define(offsetof(TIM_TypeDef, CNT), Register{"CNT", [this] { return counterAt(clock_.now()); },
                                                [this](std::uint32_t value, std::uint32_t mask) {
                                                  std::uint32_t count = counterAt(clock_.now());
                                                  writeBits(count, value, mask, TIMx_CNT::CNT_Msk);
                                                  if (running()) {
                                                    rebase(clock_.now(), count);
                                                  } else {
                                                    heldCount_ = count;
                                                  }
                                                },
                                                true});
  r.define(offsetof(TIM_TypeDef, PSC),
           Register{"PSC", [this] { return psc_; }, write(psc_, TIMx_PSC::PSC_Msk)});
  r.define(offsetof(TIM_TypeDef, ARR), Register{"ARR", [this] { return arr_; },
                                                [this](std::uint32_t value, std::uint32_t mask) {
                                                  writeBits(arr_, value, mask, TIMx_ARR::ARR_Msk);
                                                  // Without preload the new period counts at once.
                                                  if ((cr1_ & kArpe) == 0) {
                                                    arrActive_ = arr_;
                                                    // The count is taken from the old base before rebase
                                                    // replaces it and finds the new overflow time.
                                                    if (running())
                                                      rebase(clock_.now(), counterAt(clock_.now()));
                                                  }
                                                  changed();
                                                }});
  r.define(offsetof(TIM_TypeDef, CCR1),
           Register{"CCR1", [this] { return ccr_[0]; }, write(ccr_[0], TIMx_CCR1::CCR1_Msk)});
  if (advanced) {
    r.define(offsetof(TIM_TypeDef, CR2),
             Register{"CR2", [this] { return cr2_; }, write(cr2_, TIMx_CR2::TIM1_WRITABLE_Msk)});
    r.define(offsetof(TIM_TypeDef, SMCR),
             Register{"SMCR", [this] { return smcr_; },
                      [this](std::uint32_t value, std::uint32_t mask) {
                        std::uint32_t next = smcr_;
                        writeBits(next, value, mask, TIMx_SMCR::TIM1_WRITABLE_Msk);
                        if ((next & (TIMx_SMCR::SMS_Msk | TIMx_SMCR::ECE)) != 0) {
                          throw AccessError(name() +
                                            ": slave modes and the external clock (SMCR) are not modelled");
                        }
                        smcr_ = next;
                      }});
    r.define(offsetof(TIM_TypeDef, CCMR2),
             Register{"CCMR2", [this] { return ccmr2_; }, write(ccmr2_, TIMx_CCMR2::TIM1_WRITABLE_Msk)});
    r.define(offsetof(TIM_TypeDef, RCR),
             Register{"RCR", [this] { return rcr_; }, write(rcr_, TIMx_RCR::REP_Msk)});
    const std::uint32_t ccrOffsets[] = {offsetof(TIM_TypeDef, CCR2), offsetof(TIM_TypeDef, CCR3),
                                        offsetof(TIM_TypeDef, CCR4)};
    for (std::uint32_t i = 1; i < 4; ++i) {
      r.define(ccrOffsets[i - 1], Register{"CCR" + std::to_string(i + 1), [this, i] { return ccr_[i]; },
                                           write(ccr_[i], TIMx_CCR1::CCR1_Msk)});
    }
    r.define(offsetof(TIM_TypeDef, BDTR),
             Register{"BDTR", [this] { return bdtr_; }, write(bdtr_, TIMx_BDTR::WRITABLE_Msk)});
    r.define(offsetof(TIM_TypeDef, DCR),
             Register{"DCR", [this] { return dcr_; }, write(dcr_, TIMx_DCR::DBA_Msk | TIMx_DCR::DBL_Msk)});
  } else {
    const std::string why = "a one-channel timer (RM0383 15.5)";
    absent(offsetof(TIM_TypeDef, CR2), "CR2", why);
    absent(offsetof(TIM_TypeDef, SMCR), "SMCR", why);
    absent(offsetof(TIM_TypeDef, CCMR2), "CCMR2", why);
    absent(offsetof(TIM_TypeDef, RCR), "RCR", why);
    absent(offsetof(TIM_TypeDef, CCR2), "CCR2", why);
    absent(offsetof(TIM_TypeDef, CCR3), "CCR3", why);
    absent(offsetof(TIM_TypeDef, CCR4), "CCR4", why);
    absent(offsetof(TIM_TypeDef, BDTR), "BDTR", why);
    absent(offsetof(TIM_TypeDef, DCR), "DCR", why);
    r.define(offsetof(TIM_TypeDef, OR),
             Register{"OR", [this] { return or_; }, write(or_, TIM11_OR::TI1_RMP_Msk)});
  }
}

void Timer::reset() {
  const Ps now = clock_.now();
  // Overflows due by now still happen, and may set lines, before the registers are cleared.
  advanceTo(now);
  cr1_ = cr2_ = smcr_ = dier_ = sr_ = 0;
  ccmr1_ = ccmr2_ = ccer_ = 0;
  psc_ = 0;
  arr_ = TIMx_ARR::RESET_VALUE;
  rcr_ = 0;
  for (auto& ccr : ccr_) ccr = 0;
  bdtr_ = dcr_ = or_ = 0;
  pscActive_ = 0;
  arrActive_ = TIMx_ARR::RESET_VALUE;
  repetition_ = 0;
  // The base fields may stay stale: counterAt uses them only while running, and starting the
  // counter rebases them.
  heldCount_ = 0;
  nextUpdate_ = kNever;
  updateLines();
  changed();
}

// Only a change of CEN touches the count; other writes leave the base alone. Starting does not
// load the shadow registers, so a PSC written beforehand takes effect at the first update event
// unless UG was set first.
void Timer::writeCr1(std::uint32_t value, std::uint32_t mask) {
  const Ps now = clock_.now();
  std::uint32_t next = cr1_;
  // TIM1 has every field; TIM10 and TIM11 count up only (RM0383 12.4.1, 14.5.1).
  using namespace TIMx_CR1;
  constexpr std::uint32_t kOneChannelFields = CEN | UDIS | URS | OPM | ARPE | CKD_Msk;
  constexpr std::uint32_t kAdvancedFields = kOneChannelFields | DIR | CMS_Msk;
  writeBits(next, value, mask, kind_ == Kind::Advanced ? kAdvancedFields : kOneChannelFields);
  if ((next & (DIR | CMS_Msk)) != 0) {
    throw AccessError(name() + ": down and centre-aligned counting (CR1.DIR, CR1.CMS) are not modelled");
  }
  const bool wasRunning = running();
  // counterAt depends on CEN, so the count must be read before cr1_ changes.
  const std::uint32_t count = counterAt(now);
  cr1_ = next;
  if (running() && !wasRunning) {
    // Counting starts on the microsecond grid.
    rebase(wholeMicroseconds(now), count);
  } else if (!running() && wasRunning) {
    heldCount_ = count;
  }
  changed();
}

// The other event bits share their positions with the SR flags, so they are copied straight in. UG
// is left out because updateEvent decides, from UDIS and URS, whether UIF is set.
void Timer::writeEgr(std::uint32_t bits) {
  if ((bits & TIMx_EGR::UG) != 0) updateEvent(clock_.now(), true);
  // CC1G..CC4G, COMG, TG, BG set their flags as the event would.
  sr_ |= bits & ~TIMx_EGR::UG;
  updateLines();
  changed();
}

// With one count per microsecond, a base count of 0 and ARR at 999, asking 1200 us after the base
// gives 1200 if the overflow is still pending and 200 once advanceTo has performed it.
std::uint32_t Timer::counterAt(Ps time) const {
  if (!running()) return heldCount_;
  // A time before the base counts as no progress; the unsigned difference would wrap.
  const std::uint64_t counts = time > baseTime_ ? (time - baseTime_) / countPs_ : 0;
  return static_cast<std::uint32_t>((baseCount_ + counts) & TIMx_CNT::CNT_Msk);
}

// At 100 MHz a cycle is 10,000 ps; with pscActive_ at 99 one count lasts 1,000,000 ps, and from 0
// with arrActive_ at 999 the next update is 1000 counts, or 1 ms, away. A clock of 0 Hz is priced
// as 1 Hz to avoid dividing by zero.
void Timer::rebase(Ps time, std::uint32_t count) {
  const std::uint64_t hz = timerClock_.hz();
  const Ps cyclePs = 1'000'000'000'000ULL / (hz == 0 ? 1 : hz);
  countPs_ = (std::uint64_t{pscActive_} + 1) * cyclePs;
  baseTime_ = time;
  baseCount_ = count & TIMx_CNT::CNT_Msk;
  // Up to ARR, or round the 16 bits when started above it.
  const std::uint64_t remaining = baseCount_ <= arrActive_
                                      ? std::uint64_t{arrActive_} + 1 - baseCount_
                                      : std::uint64_t{TIMx_CNT::CNT_Msk} + 1 - baseCount_;
  nextUpdate_ = running() ? time + remaining * countPs_ : kNever;
}

// Handles an overflow or a UG write. UDIS holds back the shadow loads and UIF, but the counter
// restarts from 0 in either case. UG skips the repetition countdown and reloads it, and does not
// stop a one-pulse counter.
void Timer::updateEvent(Ps time, bool software) {
  const bool enabled = (cr1_ & kUdis) == 0;
  if (enabled) {
    bool event = true;
    if (!software && kind_ == Kind::Advanced) {
      // The repetition counter lets RCR overflows pass before an update.
      if (repetition_ > 0) {
        // With repetition_ loaded as 2, two overflows pass and the third makes the event and
        // reloads it.
        --repetition_;
        event = false;
      }
    }
    if (event) {
      pscActive_ = psc_;
      arrActive_ = arr_;
      repetition_ = rcr_;
      if (!(software && (cr1_ & kUrs) != 0)) sr_ |= kUif;
      if (!software && (cr1_ & kOpm) != 0) {
        cr1_ &= ~kCen;
        heldCount_ = 0;
      }
    }
  }
  if (running()) {
    // For an overflow, time is the moment it was due, so catching up late adds no drift.
    rebase(time, 0);
  } else {
    heldCount_ = 0;
    nextUpdate_ = kNever;
  }
  updateLines();
}

// Each pass moves nextUpdate_ at least one count on or stops the counter, so several overflows are
// caught up in order. Channel 1 is refreshed only after a one-pulse stop, since overflows do not
// alter its wave.
void Timer::advanceTo(Ps time) {
  bool stopped = false;
  while (running() && nextUpdate_ <= time) {
    updateEvent(nextUpdate_, false);
    stopped = stopped || !running();
  }
  if (stopped) changed();
}

void Timer::clockChanged() {
  updateChannel1();
  if (!running()) return;
  const Ps now = clock_.now();
  // advanceTo and counterAt still use the old countPs_, so the time up to now is counted at the
  // old rate before rebase prices the rest at the new one.
  advanceTo(now);
  rebase(now, counterAt(now));
}

// DIER's enable bits line up with SR's flags, so a line is high only while one of its flags is
// both set and enabled.
void Timer::updateLines() {
  for (Line& line : lines_) line.line.set((sr_ & dier_ & line.flags) != 0);
}

void Timer::changed() {
  updateChannel1();
}

void Timer::updateChannel1() {
  const bool toggling = (ccmr1_ & (TIMx_CCMR1::CC1S_Msk | TIMx_CCMR1::OC1M_Msk)) == TIMx_CCMR1::OC1M_TOGGLE;
  const bool enabled =
      (ccer_ & TIMx_CCER::CC1E) != 0 && (kind_ != Kind::Advanced || (bdtr_ & TIMx_BDTR::MOE) != 0);
  if (!toggling || !enabled || !running() || timerClock_.hz() == 0) {
    channel1_.set(false, PinWave{});
    return;
  }
  // Computed in 64 bits, as 65536 x 65536 would not fit in 32. PSC 99 and ARR 999 give 100,000
  // cycles per toggle: 1 ms at 100 MHz, a 500 Hz tone.
  const std::uint64_t cycles = (std::uint64_t{psc_} + 1) * (std::uint64_t{arr_} + 1);
  const PinWave& current = channel1_.wave();
  // An unchanged rate keeps its wave, so writes to unrelated registers do not restart its phase.
  if (channel1_.driving() && current.clockHz == timerClock_.hz() && current.cyclesPerToggle == cycles) return;
  // A new rate carries on from the level the pin has; a start rises.
  const Ps now = clock_.now();
  const bool level = channel1_.driving() ? current.levelAt(now) : true;
  channel1_.set(true, PinWave{now, level, timerClock_.hz(), cycles});
}

// The order of this list is the byte format for saving and loading. The number of lines is not
// stored, so both timers must have been built with equally many.
void Timer::archive(state::Archive& archive) {
  archive(cr1_, cr2_, smcr_, dier_, sr_, ccmr1_, ccmr2_, ccer_, psc_, arr_, rcr_, ccr_, bdtr_, dcr_, or_,
          pscActive_, arrActive_, repetition_, heldCount_, baseTime_, baseCount_, countPs_, nextUpdate_,
          channel1_);
  for (Line& line : lines_) archive(line.line);
}

}  // namespace soc
