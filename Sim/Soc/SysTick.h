// The core's 24-bit system timer (PM0214 4.5): counts down from LOAD at the
// processor clock (or HCLK / 8), raises COUNTFLAG and, with TICKINT, the
// SysTick exception each time it reaches 0.
#pragma once

#include <cstdint>
#include <functional>

#include "ExceptionController.h"
#include "Signals.h"
#include "TimedDevice.h"
#include "VirtualClock.h"
#include "f411_core_fields.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class SysTick : public TimedDevice {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  SysTick(const VirtualClock& clock, ExceptionController& exceptions, const Clock& hclk);

  // STK_CTRL: reading clears COUNTFLAG.
  std::uint32_t readCtrl();
  void writeCtrl(std::uint32_t value);
  std::uint32_t ctrl() const { return ctrl_; }
  std::uint32_t load() const { return load_; }
  void writeLoad(std::uint32_t value) { load_ = value & STK_LOAD::RELOAD_Msk; }
  std::uint32_t readVal() const;
  // Any write clears the counter and COUNTFLAG.
  void writeVal();

  // HCLK changed: the count goes on from where it is at the new rate.
  void clockChanged();

  Ps nextEvent() const override;
  void advanceTo(Ps time) override;

 private:
  Ps cyclePs() const;
  // Counting restarts at `time` from `value`.
  void restart(Ps time, std::uint32_t value);
  std::uint32_t valueAt(Ps time) const;

  const VirtualClock& clock_;
  ExceptionController& exceptions_;
  const Clock& hclk_;
  std::uint32_t ctrl_ = 0;  // ENABLE, TICKINT, CLKSOURCE (COUNTFLAG kept apart)
  bool countFlag_ = false;
  std::uint32_t load_ = 0;
  std::uint32_t heldValue_ = 0;  // VAL while stopped
  Ps baseTime_ = 0;              // while counting: VAL was baseValue_ at baseTime_
  std::uint32_t baseValue_ = 0;
  Ps cyclePs_ = 1;
  Ps nextZero_ = kNever;
};

}  // namespace soc
