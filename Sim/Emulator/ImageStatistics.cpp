#include "ImageStatistics.h"

#include <algorithm>

namespace emu {

void ImageStatistics::onExceptionEntry(int exception, std::uint64_t instructions) {
  ++taken_[static_cast<std::size_t>(exception)];
  if (exception == tickException_) {
    tickStart_ = instructions;
    inTick_ = true;
  }
}

void ImageStatistics::onExceptionReturn(int exception, std::uint64_t instructions) {
  if (exception != tickException_ || !inTick_) return;
  inTick_ = false;
  tickCycles_.push_back(static_cast<std::uint32_t>(instructions - tickStart_));
}

TickCost ImageStatistics::tickCost() const {
  TickCost cost;
  cost.ticks = tickCycles_.size();
  if (tickCycles_.empty()) return cost;
  std::vector<std::uint32_t> sorted = tickCycles_;
  std::sort(sorted.begin(), sorted.end());
  cost.min = sorted.front();
  cost.max = sorted.back();
  cost.median = sorted[sorted.size() / 2];
  return cost;
}

}  // namespace emu
