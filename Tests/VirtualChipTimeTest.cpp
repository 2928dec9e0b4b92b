// Virtual time on the virtual chip: HAL_Delay, the millisecond counter and
// its wrap, timer interrupts, the order of interrupts due together,
// PRIMASK, polling loops; all seen at the board's pins or in what the test
// firmware logged.
#include <gtest/gtest.h>

#include <ostream>

#include "VirtualChipTestBoard.h"

namespace {

using board::Net;
using vchip_test::ms;
using vchip_test::TestBoard;
using vchip_test::TimeUs;

enum TimingProgram {
  kDelay,
  kDelayAfterWake,
  kServiceTick,
  kOrder,
  kOrderByPriority,
  kMasked,
  kPollingLoop,
};

struct DelayCase {
  const char* name;
  int program;
  std::uint32_t delayMs;
  std::vector<TimeUs> toggles;  // PA5 changes
};
void PrintTo(const DelayCase& c, std::ostream* out) {
  *out << c.name;
}

class DelayTest : public testing::TestWithParam<DelayCase> {};

// HAL_Delay(n) waits until the counter has advanced n + 1 times: n to n + 1
// ms, depending on where in its millisecond the wait starts.
TEST_P(DelayTest, WaitsOneTickMoreThanAsked) {
  const DelayCase& c = GetParam();
  TestBoard board(VCHIP_TIMING_FIRMWARE, c.program);
  board.global<std::uint32_t>("delayMs") = c.delayMs;
  board.runTo(c.toggles.back());
  EXPECT_EQ(board.recorder.changes(Net::GREEN1), c.toggles);
  EXPECT_FALSE(board.target.halted()) << board.target.haltReason();
}

INSTANTIATE_TEST_SUITE_P(
    Delays, DelayTest,
    testing::Values(DelayCase{"FiveFromTheStartOfAMillisecond", kDelay, 5, {0, ms(6), ms(12), ms(18)}},
                    DelayCase{"FiveFromAQuarterIntoAMillisecond", kDelayAfterWake, 5, {250, ms(6), ms(12)}},
                    DelayCase{"Zero", kDelay, 0, {0, ms(1), ms(2), ms(3)}},
                    DelayCase{"One", kDelayAfterWake, 1, {250, ms(2), ms(4)}}),
    [](const testing::TestParamInfo<DelayCase>& param) { return param.param.name; });

TEST(VirtualTime, CounterWrapsAroundAndDelaysKeepTheirLength) {
  sim::TargetOptions options;
  options.tickStartMs = 0xFFFFFFFFU - 7U;
  TestBoard board(VCHIP_TIMING_FIRMWARE, kDelay, options);
  board.runTo(ms(30));
  // The counter passes 2^32 at 8 ms; the 6 ms rhythm does not notice.
  EXPECT_EQ(board.recorder.changes(Net::GREEN1),
            (std::vector<TimeUs>{0, ms(6), ms(12), ms(18), ms(24), ms(30)}));
}

TEST(VirtualTime, TimerUpdatesAtOnceWhenStartedThenEveryPeriod) {
  TestBoard board(VCHIP_TIMING_FIRMWARE, kServiceTick);
  board.runTo(ms(5.5));
  EXPECT_EQ(board.recorder.changes(Net::GREEN2), (std::vector<TimeUs>{0, ms(1), ms(2), ms(3), ms(4), ms(5)}));
  // The first update ran inside HAL_TIM_Base_Start_IT, before the line after it.
  const auto& events = board.recorder.events;
  const int setAfterStart = board.recorder.firstIndex(Net::GREEN1);
  ASSERT_GE(setAfterStart, 0);
  const auto firstTick = std::find_if(events.begin(), events.end(), [](const auto& e) {
    return e.net == Net::GREEN2 && e.level == board::Level::High;
  });
  ASSERT_NE(firstTick, events.end());
  // GREEN1's first event is its drive low at set-up; its rise follows the tick.
  const auto rise = std::find_if(events.begin(), events.end(), [](const auto& e) {
    return e.net == Net::GREEN1 && e.level == board::Level::High;
  });
  ASSERT_NE(rise, events.end());
  EXPECT_LT(firstTick - events.begin(), rise - events.begin());
  EXPECT_EQ(rise->time, 0U);
}

struct OrderCase {
  const char* name;
  int program;
  std::string atOneMillisecond;
};
void PrintTo(const OrderCase& c, std::ostream* out) {
  *out << c.name;
}

class InterruptOrderTest : public testing::TestWithParam<OrderCase> {};

// SysTick ('S'), the TIM11 update ('T') and the ADC's DMA completion ('D')
// all fall due at 1 ms; the DMA's first completion comes 10 us after the
// scan that TIM10 started at 0.
TEST_P(InterruptOrderTest, TakesInterruptsDueTogetherByPriorityThenNumber) {
  const OrderCase& c = GetParam();
  TestBoard board(VCHIP_TIMING_FIRMWARE, c.program);
  board.runTo(9);
  EXPECT_EQ(board.log(), "T");
  board.runTo(10);
  EXPECT_EQ(board.log(), "TD");
  board.runTo(ms(1) - 1);
  EXPECT_EQ(board.log(), "TD");
  board.runTo(ms(1));
  EXPECT_EQ(board.log(), "TD" + c.atOneMillisecond);
}

INSTANTIATE_TEST_SUITE_P(Orders, InterruptOrderTest,
                         testing::Values(OrderCase{"SamePriorityByExceptionNumber", kOrder, "STD"},
                                         OrderCase{"HigherPriorityFirst", kOrderByPriority, "DST"}),
                         [](const testing::TestParamInfo<OrderCase>& param) { return param.param.name; });

TEST(VirtualTime, MaskedInterruptsWaitForUnmaskingAndAMaskedDelayNeverEnds) {
  TestBoard board(VCHIP_TIMING_FIRMWARE, kMasked);
  board.runTo(ms(10));
  // Started masked ('M'); taken inside __enable_irq, before 'E'.
  EXPECT_EQ(board.log(), "MTE");
  ASSERT_TRUE(board.target.halted());
  EXPECT_NE(board.target.haltReason().find("HAL_Delay"), std::string::npos) << board.target.haltReason();
  EXPECT_NE(board.target.haltReason().find("interrupts masked"), std::string::npos)
      << board.target.haltReason();
  EXPECT_EQ(board.target.now(), ms(10));
}

TEST(VirtualTime, BusyLoopOnTheCounterLetsTimePass) {
  TestBoard board(VCHIP_TIMING_FIRMWARE, kPollingLoop);
  board.runTo(ms(20));
  EXPECT_EQ(board.recorder.changes(Net::GREEN1), std::vector<TimeUs>{ms(10)});
}

// Front ends ask for time in steps of their own (the terminal every
// millisecond, scenarios command by command): the run must not notice.
TEST(VirtualTime, TraceDoesNotDependOnHowTimeIsAskedFor) {
  const auto trace = [](TimeUs step) {
    TestBoard board(VCHIP_TIMING_FIRMWARE, kOrder);
    for (TimeUs t = 0; t < ms(50); t += step) board.runTo(t);
    board.runTo(ms(50));
    return std::make_pair(board.recorder.events, board.log());
  };
  const auto atOnce = trace(ms(50));
  EXPECT_GT(atOnce.second.size(), 100U);
  EXPECT_EQ(atOnce, trace(777));
  EXPECT_EQ(atOnce, trace(1));
}

}  // namespace
