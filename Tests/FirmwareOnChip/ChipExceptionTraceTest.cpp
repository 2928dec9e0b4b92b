// The exception trace as a debug probe records it (every handler's entry
// and exit with its time), on the host build and on the flash image: after
// the start-up the chip takes SysTick every millisecond and the service
// tick (TIM11) every millisecond, and each service tick's scan of the two
// knobs raises DMA2 stream 0 twice, half transfer after the first
// conversion and transfer complete after the second, at the times the ADC
// clock and the sampling time give. Also the trace's own bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChipTargets.h"
#include "Soc/ExceptionTrace.h"
#include "Soc/VirtualClock.h"
#include "Target.h"

namespace {

using board::TimeUs;
using soc::ExceptionEvent;
using soc::Ps;
using Kind = soc::ExceptionEvent::Kind;

constexpr Ps kUs = soc::kPsPerUs;

// Vector-table numbers (RM0383 table 37): 16 + the interrupt's position.
constexpr int kSysTick = 15;
constexpr int kTim11 = 16 + 26;        // TIM1_TRG_COM_TIM11
constexpr int kDma2Stream0 = 16 + 56;  // DMA2_Stream0

// ---- the trace's bookkeeping

TEST(ExceptionTrace, KeepsTheLastEventsInOrderAndNumbersThem) {
  soc::VirtualClock clock(1'000'000);  // 1 us per cycle
  soc::ExceptionTrace trace(clock, 3);
  for (int n = 0; n < 5; ++n) {
    clock.addCycles(10);
    trace.record(16 + n, n % 2 == 0 ? Kind::Entry : Kind::Exit);
  }
  EXPECT_EQ(trace.capacity(), 3U);
  EXPECT_EQ(trace.recorded(), 5U);
  EXPECT_EQ(trace.firstKept(), 2U) << "the two oldest are overwritten";

  const auto all = trace.events();
  ASSERT_EQ(all.size(), 3U);
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(all[k].exception, 18 + k);
    EXPECT_EQ(all[k].time, (30 + 10 * k) * kUs);
    EXPECT_EQ(all[k].timeUs(), 30 + 10 * k);
    EXPECT_EQ(all[k].kind, k % 2 == 0 ? Kind::Entry : Kind::Exit);
  }
  ASSERT_EQ(trace.events(4).size(), 1U);
  EXPECT_EQ(trace.events(4)[0].exception, 20);
  EXPECT_TRUE(trace.events(5).empty()) << "nothing new yet";
  EXPECT_EQ(trace.events(0).size(), 3U) << "what was overwritten is gone";
}

TEST(ExceptionTrace, NeedsRoomForOneEvent) {
  soc::VirtualClock clock(1'000'000);
  EXPECT_THROW(soc::ExceptionTrace(clock, 0), std::invalid_argument);
}

// ---- the firmware's interrupts, measured on both targets

// One handler's run, from its entry to its exit.
struct HandlerRun {
  int exception;
  Ps entry;
  Ps exit;
};

// How late a handler may be entered after its event: the image takes an
// interrupt at the end of the block of instructions it is running, the host
// build at its next register access (4 core-clock cycles each) or at once
// when it sleeps. Between the handlers this firmware sleeps (HAL_Delay's
// WFI), and both targets enter on the event's time; 10 cycles at 100 MHz
// leave room for a short block.
constexpr double kToleranceUs = 0.1;

double us(Ps time) {
  return static_cast<double>(time) / static_cast<double>(kUs);
}

class ChipExceptionTrace : public ::testing::TestWithParam<chiptest::TargetKind> {
 protected:
  // The start-up is long over at 200 ms; 300 service ticks follow.
  static constexpr TimeUs kFrom = 200'000;
  static constexpr TimeUs kTo = 500'000;
  // Four handlers a millisecond, an entry and an exit each, and room to spare.
  static constexpr std::size_t kCapacity = 4096;

  void SetUp() override {
    const std::string why = chiptest::unavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    sim::TargetOptions options;
    options.exceptionTrace = kCapacity;
    target = GetParam().make(options);
    ASSERT_NE(target->exceptionTrace(), nullptr);
  }

  // The handlers run between kFrom and kTo, in order. Fails when one
  // handler interrupts another, for the firmware gives every interrupt the
  // same priority.
  std::vector<HandlerRun> measure() {
    target->runUntil(kFrom);
    const std::uint64_t first = target->exceptionTrace()->recorded();
    target->runUntil(kTo);
    EXPECT_FALSE(target->halted()) << target->haltReason();
    const soc::ExceptionTrace& trace = *target->exceptionTrace();
    EXPECT_LE(trace.firstKept(), first) << "the trace overflowed";

    std::vector<HandlerRun> runs;
    bool inside = false;
    for (const ExceptionEvent& event : trace.events(first)) {
      if (event.kind == Kind::Entry) {
        EXPECT_FALSE(inside) << "exception " << event.exception << " entered at " << us(event.time)
                             << " us inside exception " << runs.back().exception;
        runs.push_back(HandlerRun{event.exception, event.time, 0});
        inside = true;
      } else if (inside) {  // an exit before the first entry ends a run begun earlier
        EXPECT_EQ(event.exception, runs.back().exception) << "exit at " << us(event.time) << " us";
        runs.back().exit = event.time;
        inside = false;
      }
    }
    if (inside) runs.pop_back();  // still running at kTo
    return runs;
  }

  std::unique_ptr<sim::Target> target;
};

// What the firmware enables and nothing else: SysTick (the millisecond
// counter), TIM11's line (the service tick) and DMA2 stream 0 (the knobs'
// readings). Each handler runs to its exit before the next begins.
TEST_P(ChipExceptionTrace, OnlySysTickTheServiceTickAndTheKnobsDmaStreamAreTaken) {
  std::map<int, int> taken;
  for (const HandlerRun& run : measure()) ++taken[run.exception];
  const std::map<int, int> expected = {{kSysTick, 300}, {kTim11, 300}, {kDma2Stream0, 600}};
  EXPECT_EQ(taken, expected) << "handlers taken in 300 ms, by exception number";
}

// Both run on the core clock's 1 ms periods: SysTick's reload and TIM11's
// 1 MHz count to 1000. On this firmware the two come several hundred
// microseconds apart (384 us on the host build, 504 us on the image), so
// neither waits for the other's handler.
TEST_P(ChipExceptionTrace, SysTickAndTheServiceTickComeEveryMillisecond) {
  const std::vector<HandlerRun> runs = measure();
  for (int exception : {kSysTick, kTim11}) {
    SCOPED_TRACE(exception);
    std::vector<Ps> entries;
    for (const HandlerRun& run : runs) {
      if (run.exception == exception) entries.push_back(run.entry);
    }
    ASSERT_GE(entries.size(), 2U);
    for (std::size_t k = 1; k < entries.size(); ++k) {
      EXPECT_NEAR(us(entries[k] - entries[k - 1]), 1000.0, kToleranceUs)
          << "entry at " << us(entries[k]) << " us";
    }
  }
}

// The service tick's last act starts a scan of RES1 then RES2 (channels 0
// and 1). The ADC runs at PCLK2 / 4 = 100 MHz / 4 = 25 MHz (ADC_CCR ADCPRE);
// a conversion takes its sampling time (SMPR: 112 cycles) and 12 cycles for
// 12 bits (RM0383 section 11, "Channel-wise programmable sampling time"):
// 124 cycles, 4.96 us. The DMA stream's half transfer comes with the first
// result, its transfer complete with the second, 4.96 us later.
TEST_P(ChipExceptionTrace, EachServiceTickScansBothKnobsOneConversionApart) {
  constexpr double kConversionUs = 124 / 25.0;
  const std::vector<HandlerRun> runs = measure();
  std::vector<std::size_t> ticks;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (runs[k].exception == kTim11) ticks.push_back(k);
  }
  ASSERT_EQ(ticks.size(), 300U);
  // Each tick but the last, up to the next one.
  for (std::size_t n = 0; n + 1 < ticks.size(); ++n) {
    const HandlerRun& tick = runs[ticks[n]];
    SCOPED_TRACE("service tick at " + std::to_string(us(tick.entry)) + " us");
    std::vector<HandlerRun> transfers;
    for (std::size_t k = ticks[n] + 1; k < ticks[n + 1]; ++k) {
      if (runs[k].exception == kDma2Stream0) transfers.push_back(runs[k]);
    }
    ASSERT_EQ(transfers.size(), 2U) << "DMA2 stream 0 interrupts before the next service tick";
    // The scan starts inside the tick's handler: the half transfer comes one
    // conversion after a moment between its entry and its exit.
    EXPECT_GE(us(transfers[0].entry - tick.entry), kConversionUs - kToleranceUs);
    EXPECT_LE(us(transfers[0].entry) - us(tick.exit), kConversionUs + kToleranceUs);
    EXPECT_NEAR(us(transfers[1].entry - transfers[0].entry), kConversionUs, kToleranceUs);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ChipExceptionTrace, ::testing::ValuesIn(chiptest::targetKinds()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
