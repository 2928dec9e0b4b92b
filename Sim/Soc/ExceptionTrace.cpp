/*
 * Events go into a fixed ring and are numbered by a count that never wraps to the ring's size, so
 * readers can ask for everything from a given number onwards.
 */
#include "ExceptionTrace.h"

#include <algorithm>
#include <stdexcept>

#include "VirtualClock.h"

namespace soc {

ExceptionTrace::ExceptionTrace(const VirtualClock& clock, std::size_t capacity)
    : clock_(clock), ring_(capacity) {
  if (capacity == 0) throw std::invalid_argument("an exception trace needs room for one event at least");
}

void ExceptionTrace::record(int exception, ExceptionEvent::Kind kind) {
  // With room for 4, event 6 lands in slot 2 and overwrites event 2.
  ring_[recorded_ % ring_.size()] = ExceptionEvent{clock_.now(), static_cast<std::uint16_t>(exception), kind};
  ++recorded_;
}

std::vector<ExceptionEvent> ExceptionTrace::events(std::uint64_t from) const {
  std::vector<ExceptionEvent> kept;
  const std::uint64_t first = std::max(from, firstKept());
  if (first >= recorded_) return kept;
  kept.reserve(static_cast<std::size_t>(recorded_ - first));
  for (std::uint64_t n = first; n < recorded_; ++n) kept.push_back(ring_[n % ring_.size()]);
  return kept;
}

}  // namespace soc
