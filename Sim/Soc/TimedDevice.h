// A part of the chip that acts on its own as virtual time passes: it names
// the time of its next action and is brought up to a time.
#pragma once

#include "MemoryMap.h"

namespace soc {

class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  // The earliest time at which advanceTo has something to do, or kNever.
  virtual Ps nextEvent() const = 0;
  // Performs everything due at or before `time`, in order.
  virtual void advanceTo(Ps time) = 0;
};

// Periodic events start on whole microseconds, on both cores, so
// that both targets share the phase of their timers.
inline Ps wholeMicroseconds(Ps time) {
  return time - time % kPsPerUs;
}

}  // namespace soc
