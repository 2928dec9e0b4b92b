// An event counted in cycles of a clock, placed on the microsecond time line
// without drift: the n-th event after the origin falls on the first whole
// microsecond at or after its exact time.
#pragma once

#include <cstdint>
#include <limits>

#include "BoardLink.h"

namespace vchip {

inline constexpr TimeUs kNever = std::numeric_limits<TimeUs>::max();

class ClockedEvent {
 public:
  // Arms the event `ticks` cycles of a `hz` clock after `now`.
  void arm(TimeUs now, std::uint64_t hz, std::uint64_t ticks) {
    origin_ = now;
    hz_ = hz;
    previous_ = 0;
    ticks_ = ticks;
    armed_ = hz != 0;
  }
  void disarm() { armed_ = false; }
  bool armed() const { return armed_; }

  TimeUs due() const {
    if (!armed_) return kNever;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(ticks_) * 1000000U;
    return origin_ + static_cast<TimeUs>((scaled + hz_ - 1) / hz_);
  }

  // After the event: the next one `ticks` cycles after it.
  void repeatAfter(std::uint64_t ticks) {
    previous_ = ticks_;
    ticks_ += ticks;
  }

  // Whole cycles of the clock from the last event (or the arming) to `now`.
  std::uint64_t cyclesSinceLast(TimeUs now) const {
    const std::uint64_t done = cyclesSinceOrigin(now);
    return done > previous_ ? done - previous_ : 0;
  }

  // The clock changes frequency at `now`: the cycles still to run until the
  // next event are counted at the new rate.
  void reclock(TimeUs now, std::uint64_t hz) {
    if (!armed_ || hz == hz_) return;
    const std::uint64_t done = cyclesSinceOrigin(now);
    const std::uint64_t remaining = ticks_ > done ? ticks_ - done : 0;
    arm(now, hz, remaining);
  }

 private:
  std::uint64_t cyclesSinceOrigin(TimeUs now) const {
    if (now <= origin_) return 0;
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(now - origin_) * hz_ / 1000000U);
  }

  TimeUs origin_ = 0;
  std::uint64_t hz_ = 0;
  std::uint64_t previous_ = 0;  // cycles from the origin to the last event
  std::uint64_t ticks_ = 0;     // cycles from the origin to the next event
  bool armed_ = false;
};

}  // namespace vchip
