/*
 * Counts exceptions by number and measures the tick exception from entry to return, as differences
 * of the running instruction and cycle counts. Each difference goes into a histogram, from which
 * tickCost() draws minimum, median and maximum.
 */
#include "ImageStatistics.h"

#include <algorithm>

namespace emu {

void CountHistogram::add(std::uint64_t value) {
  // The count is tested first because min_ starts at 0, which no later value could undercut.
  if (count_ == 0 || value < min_) min_ = value;
  max_ = std::max(max_, value);
  ++count_;
  if (value < kExact) {
    ++bins_[value];
  } else {
    ++beyond_;
  }
}

Spread CountHistogram::spread() const {
  Spread spread;
  if (count_ == 0) return spread;
  spread.min = min_;
  spread.max = max_;
  spread.median = max_;  // unless found among the exact bins
  // With the values 3, 5, 5, 9 this is 2; seen is 1 after 3 and 3 after 5, so the median is 5.
  const std::uint64_t wanted = count_ / 2;
  std::uint64_t seen = 0;
  for (std::size_t value = 0; value < kExact; ++value) {
    seen += bins_[value];
    if (seen > wanted) {
      spread.median = value;
      break;
    }
  }
  return spread;
}

ImageStatistics::ImageStatistics(int tickException)
    : tickException_(tickException),
      tickInstructions_(std::make_unique<CountHistogram>()),
      tickCycles_(std::make_unique<CountHistogram>()) {}

void ImageStatistics::onExceptionEntry(int exception, std::uint64_t instructions, std::uint64_t cycles) {
  ++taken_[static_cast<std::size_t>(exception)];
  if (exception == tickException_) {
    startInstructions_ = instructions;
    startCycles_ = cycles;
    inTick_ = true;
  }
}

void ImageStatistics::onExceptionReturn(int exception, std::uint64_t instructions, std::uint64_t cycles) {
  // A return with no recorded entry has no start to subtract.
  if (exception != tickException_ || !inTick_) return;
  inTick_ = false;
  tickInstructions_->add(instructions - startInstructions_);
  tickCycles_->add(cycles - startCycles_);
}

TickCost ImageStatistics::tickCost() const {
  TickCost cost;
  cost.ticks = static_cast<std::size_t>(tickCycles_->count());
  cost.instructions = tickInstructions_->spread();
  cost.cycles = tickCycles_->spread();
  return cost;
}

}  // namespace emu
