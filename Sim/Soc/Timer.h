// The up-counting timers the image uses (RM0383 chapters 12 and 15): the
// advanced-control TIM1 and the one-channel TIM10/TIM11. The counter runs at
// timer clock / (PSC + 1) and overflows after ARR + 1 counts into an update
// event (prescaler and auto-reload preload, repetition counter, one-pulse
// mode, update request source); UG and the other event-generation bits set
// their flags. Channel 1's output (OC1) is a signal that a pin carries in
// its alternate function: in toggle mode, with the channel (CCER.CC1E) and,
// on TIM1, the main output (BDTR.MOE) on and the counter running, it toggles
// every (PSC + 1) x (ARR + 1) timer clock cycles; otherwise it leaves the pin
// alone. PSC and ARR count as written (a new ARR changes the wave at once,
// not at the next update), and the wave starts high when the channel starts:
// its phase is not the counter's. The other output modes and channels drive
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Peripheral.h"
#include "Signals.h"
#include "TimedDevice.h"
#include "VirtualClock.h"
#include "f411_tim.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class Timer : public Peripheral, public TimedDevice {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  enum class Kind { Advanced, OneChannel };
  // `lineFlags`: for each of the timer's interrupt outputs, the SR flags
  // that raise it while enabled in DIER.
  Timer(std::string blockName, std::uint32_t base, Kind kind, const VirtualClock& clock,
        const Clock& timerClock, std::vector<std::uint32_t> lineFlags);

  // The interrupt outputs, in the order of `lineFlags`.
  IrqLine& irqLine(unsigned n) { return lines_.at(n).line; }
  // Channel 1's output.
  AlternateOutput& channel1() { return channel1_; }

  std::uint32_t ccer() const { return ccer_; }
  std::uint32_t bdtr() const { return bdtr_; }
  std::uint32_t psc() const { return psc_; }
  std::uint32_t arr() const { return arr_; }
  bool running() const { return (cr1_ & kCen) != 0; }
  // The timer clock changed: the count goes on at the new rate.
  void clockChanged();
  void reset() override;

  Ps nextEvent() const override { return running() ? nextUpdate_ : kNever; }
  void advanceTo(Ps time) override;

  static constexpr std::uint32_t kCen = TIMx_CR1::CEN;

 private:
  static constexpr std::uint32_t kUdis = TIMx_CR1::UDIS;
  static constexpr std::uint32_t kUrs = TIMx_CR1::URS;
  static constexpr std::uint32_t kOpm = TIMx_CR1::OPM;
  static constexpr std::uint32_t kArpe = TIMx_CR1::ARPE;
  static constexpr std::uint32_t kUif = TIMx_SR::UIF;

  void defineRegisters();
  void writeCr1(std::uint32_t value, std::uint32_t mask);
  void writeEgr(std::uint32_t bits);
  std::uint32_t counterAt(Ps time) const;
  // The counter holds `count` at `time` and goes on from there.
  void rebase(Ps time, std::uint32_t count);
  void updateEvent(Ps time, bool software);
  void updateLines();
  // After every register write and every stop of the counter: channel 1's
  // output follows.
  void changed();
  void updateChannel1();

  struct Line {
    std::uint32_t flags;
    IrqLine line;
  };

  Kind kind_;
  const VirtualClock& clock_;
  const Clock& timerClock_;
  std::vector<Line> lines_;
  AlternateOutput channel1_;

  std::uint32_t cr1_ = 0, cr2_ = 0, smcr_ = 0, dier_ = 0, sr_ = 0;
  std::uint32_t ccmr1_ = 0, ccmr2_ = 0, ccer_ = 0;
  std::uint32_t psc_ = 0, arr_ = TIMx_ARR::RESET_VALUE, rcr_ = 0;
  std::uint32_t ccr_[4] = {};
  std::uint32_t bdtr_ = 0, dcr_ = 0, or_ = 0;
  // Shadow registers, loaded at update events.
  std::uint32_t pscActive_ = 0, arrActive_ = TIMx_ARR::RESET_VALUE, repetition_ = 0;
  std::uint32_t heldCount_ = 0;  // CNT while stopped
  Ps baseTime_ = 0;              // while running: CNT was baseCount_ at baseTime_
  std::uint32_t baseCount_ = 0;
  Ps countPs_ = 1;
  Ps nextUpdate_ = kNever;
};

}  // namespace soc
