// The service tick's figures as the statistics keep them: the tick's
// interrupt alone counts, from entry to return, and the spread holds in
// fixed memory however many ticks run.
#include <gtest/gtest.h>

#include "ImageStatistics.h"

namespace {

constexpr int kTick = 42;
constexpr int kOther = 15;

// One tick of the given instructions and cycles, starting at `at`.
void tick(emu::ImageStatistics& statistics, std::uint64_t at, std::uint64_t instructions,
          std::uint64_t cycles) {
  statistics.onExceptionEntry(kTick, at, 2 * at);
  statistics.onExceptionReturn(kTick, at + instructions, 2 * at + cycles);
}

TEST(ImageStatistics, TicksGiveMinimumMedianAndMaximumOfInstructionsAndCycles) {
  emu::ImageStatistics statistics(kTick);
  tick(statistics, 100, 900, 1700);
  tick(statistics, 5000, 1000, 1800);
  // Another exception's entry and return between ticks count as taken only.
  statistics.onExceptionEntry(kOther, 9000, 18000);
  statistics.onExceptionReturn(kOther, 9100, 18200);
  tick(statistics, 10000, 950, 3200);
  tick(statistics, 20000, 2000, 1750);

  const emu::TickCost cost = statistics.tickCost();
  EXPECT_EQ(cost.ticks, 4U);
  // The median is the element at index count / 2 of the sorted values.
  EXPECT_EQ(cost.instructions.min, 900U);
  EXPECT_EQ(cost.instructions.median, 1000U);
  EXPECT_EQ(cost.instructions.max, 2000U);
  EXPECT_EQ(cost.cycles.min, 1700U);
  EXPECT_EQ(cost.cycles.median, 1800U);
  EXPECT_EQ(cost.cycles.max, 3200U);
  EXPECT_EQ(statistics.taken(kTick), 4U);
  EXPECT_EQ(statistics.taken(kOther), 1U);
}

TEST(ImageStatistics, ReturnWithoutEntryIsIgnoredAndNoTickGivesZeros) {
  emu::ImageStatistics statistics(kTick);
  statistics.onExceptionReturn(kTick, 500, 1000);
  const emu::TickCost cost = statistics.tickCost();
  EXPECT_EQ(cost.ticks, 0U);
  EXPECT_EQ(cost.cycles.median, 0U);
  EXPECT_EQ(cost.instructions.max, 0U);
}

TEST(CountHistogram, ValuesBeyondTheExactRangeKeepExactExtremes) {
  emu::CountHistogram histogram;
  const std::uint64_t large = emu::CountHistogram::kExact + 1000;
  histogram.add(10);
  histogram.add(large);
  histogram.add(large + 5);
  const emu::Spread spread = histogram.spread();
  EXPECT_EQ(spread.min, 10U);
  EXPECT_EQ(spread.max, large + 5);
  EXPECT_EQ(spread.median, large + 5) << "a median beyond the exact range is given as the maximum";
  for (int i = 0; i < 1'000'000; ++i) histogram.add(20);
  EXPECT_EQ(histogram.spread().median, 20U);
  EXPECT_EQ(histogram.count(), 1'000'003U);
}

}  // namespace
