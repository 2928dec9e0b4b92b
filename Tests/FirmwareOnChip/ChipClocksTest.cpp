// The firmware's own start-up on the chip model, measured as a person with
// an oscilloscope or a logic analyser would at the board's pins: the core
// clock reaches 100 MHz (the service tick refreshes one digit per
// millisecond, SysTick's milliseconds pace the greeting), TIM1 makes the
// buzzer's tones at the frequencies its periods give, and the start-up
// leaves the outputs driven and the inputs to the board. On the host build,
// and on the flash image when it is built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChipTargets.h"
#include "DisplayText.h"
#include "Target.h"

namespace {

using board::Net;
using board::TimeUs;

// Times at which a net goes high.
class RisingEdges : public board::BoardObserver {
 public:
  explicit RisingEdges(Net net) : net_(net) {}
  void onNetLevel(TimeUs time, Net net, board::Level level) override {
    if (net == net_ && level == board::Level::High) times.push_back(time);
  }
  std::vector<TimeUs> times;

 private:
  Net net_;
};

class ChipClocks : public ::testing::TestWithParam<chiptest::TargetKind> {
 protected:
  void SetUp() override {
    const std::string why = chiptest::unavailable(GetParam());
    if (!why.empty()) GTEST_SKIP() << why;
    target = GetParam().make({});
  }

  void runTo(TimeUs time) {
    target->runUntil(time);
    ASSERT_FALSE(target->halted()) << target->haltReason();
  }

  std::unique_ptr<sim::Target> target;
};

// TIM11 counts 1 MHz from the 100 MHz clock and updates every 1000 counts;
// each update refreshes one digit, turning the digit decoder back on. From
// the 16 MHz reset clock the same settings would give 6.25 ms.
TEST_P(ChipClocks, TheServiceTickRefreshesOneDigitEveryMillisecond) {
  RisingEdges decoderOn(Net::IC1_EN);
  target->board().addObserver(&decoderOn);
  runTo(200'000);
  decoderOn.times.clear();
  runTo(300'000);
  target->board().removeObserver(&decoderOn);

  ASSERT_EQ(decoderOn.times.size(), 100U) << "one refresh per millisecond";
  for (std::size_t k = 1; k < decoderOn.times.size(); ++k) {
    SCOPED_TRACE(k);
    const TimeUs period = decoderOn.times[k] - decoderOn.times[k - 1];
    EXPECT_GE(period, 990U);
    EXPECT_LE(period, 1010U);
  }
}

// The greeting's first letter comes at the first main-loop pass (every 5 to
// 6 ms, HAL_Delay) after 1000 SysTick milliseconds.
TEST_P(ChipClocks, SysTickCountsMillisecondsThatPaceTheGreeting) {
  TimeUs shownAt = 0;
  for (TimeUs time = 900'000; time <= 1'100'000 && shownAt == 0; time += 250) {
    runTo(time);
    if (scenario::describeDisplay(target->board().display(time)) == "   h") shownAt = time;
  }
  EXPECT_GE(shownAt, 1'000'000U) << "the letter came early";
  EXPECT_LE(shownAt, 1'013'000U) << "the letter came late (0 = never)";
}

// TIM1 counts 2 MHz and toggles the buzzer pin at every update: a period of
// ARR + 1 counts gives a tone of 1 MHz / (ARR + 1). The buzzer sets ARR to
// 1 MHz / f, whole counts: the default key tones, 500 Hz for a key with a
// function and 250 Hz for one without, take ARR 2000 and 4000, each 100 ms
// long as counted by the service tick.
TEST_P(ChipClocks, TheBuzzerSoundsTheKeyTonesForTheirLengths) {
  struct Case {
    board::Key key;
    double autoReload;
  };
  const Case cases[] = {{board::Key::S1, 2000}, {board::Key::S5, 4000}};
  TimeUs time = 10'500'000;  // the greeting is over
  runTo(time);
  ASSERT_TRUE(target->board().beeps().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoReload);
    const std::size_t before = target->board().beeps().size();
    target->board().press(time, c.key);
    runTo(time + 50'000);
    target->board().release(time + 50'000, c.key);
    time += 400'000;
    runTo(time);
    const auto& beeps = target->board().beeps();
    ASSERT_EQ(beeps.size(), before + 1);
    const board::Beep& beep = beeps.back();
    EXPECT_DOUBLE_EQ(beep.hz, 1e6 / (c.autoReload + 1));
    ASSERT_TRUE(beep.endUs.has_value());
    EXPECT_GE(*beep.endUs - beep.startUs, 99'000U);
    EXPECT_LE(*beep.endUs - beep.startUs, 101'000U);
    EXPECT_EQ(target->board().toneHz(), 0.0);
  }
}

// After the start-up every output of the display, the key rows and the LEDs
// is driven; the key columns, the direct keys, the blue button and the
// potentiometers are left to the board (inputs or analog), never driven.
TEST_P(ChipClocks, TheStartUpDrivesTheOutputsAndLeavesTheInputsToTheBoard) {
  runTo(20'000);
  const Net outputs[] = {Net::IC1_EN,     Net::IC1_A,   Net::IC1_B,   Net::IC1_C, Net::IC2_CLK, Net::IC2_DATA,
                         Net::IC2_UPDATE, Net::IC3_EN,  Net::IC3_A,   Net::IC3_B, Net::IC3_C,   Net::GREEN1,
                         Net::GREEN2,     Net::YELLOW1, Net::YELLOW2, Net::RED1,  Net::RED2};
  const Net inputs[] = {Net::COL0, Net::COL1, Net::COL2, Net::COL3, Net::BUT0, Net::BUT1,
                        Net::BUT2, Net::BUT3, Net::B1,   Net::RES1, Net::RES2};
  for (Net net : outputs) {
    EXPECT_NE(target->board().outputLevel(net), board::Level::Floating)
        << board::netName(net) << " is not driven";
  }
  for (Net net : inputs) {
    EXPECT_EQ(target->board().outputLevel(net), board::Level::Floating)
        << board::netName(net) << " is driven";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ChipClocks, ::testing::ValuesIn(chiptest::targetKinds()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
