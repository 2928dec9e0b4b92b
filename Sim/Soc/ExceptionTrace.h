// The exception trace that a Cortex-M4 gives a debug probe (the DWT's
// exception trace, DWT_CTRL.EXCTRCENA, sent over SWO): every exception entry
// and exit with its time. The exception controller records where a core tells it
// that a handler starts and ends, so the trace reads the same on both cores.
// The trace keeps the last `capacity` events; older ones are overwritten,
// and a reader that numbers the events it has read sees what it missed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MemoryMap.h"

namespace soc {

class VirtualClock;

struct ExceptionEvent {
  enum class Kind : std::uint8_t { Entry, Exit };

  Ps time;                  // virtual time since power-on
  std::uint16_t exception;  // as in the vector table: 15 SysTick, 16 + n IRQ n
  Kind kind;

  std::uint64_t timeUs() const { return time / kPsPerUs; }
};

class ExceptionTrace {
 public:
  // Throws std::invalid_argument for a capacity of 0.
  ExceptionTrace(const VirtualClock& clock, std::size_t capacity);
  ExceptionTrace(const ExceptionTrace&) = delete;
  ExceptionTrace& operator=(const ExceptionTrace&) = delete;

  void record(int exception, ExceptionEvent::Kind kind);

  std::size_t capacity() const { return ring_.size(); }
  // Events are numbered from 0 in the order they happened. recorded() is
  // the number of the next one; firstKept() the oldest still held.
  std::uint64_t recorded() const { return recorded_; }
  std::uint64_t firstKept() const { return recorded_ > ring_.size() ? recorded_ - ring_.size() : 0; }
  // The events held numbered `from` onwards, oldest first.
  std::vector<ExceptionEvent> events(std::uint64_t from = 0) const;

 private:
  const VirtualClock& clock_;
  std::vector<ExceptionEvent> ring_;
  std::uint64_t recorded_ = 0;
};

}  // namespace soc
