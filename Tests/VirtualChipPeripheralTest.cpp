// The virtual chip's peripherals as the board sees them: the buzzer's tone
// made from TIM1's registers, and the ADC's readings of the knobs moved
// into memory by DMA.
#include <gtest/gtest.h>

#include <ostream>

#include "VirtualChipTestBoard.h"

namespace {

using board::Knob;
using vchip_test::ms;
using vchip_test::TestBoard;
using vchip_test::TimeUs;

constexpr std::uint32_t kHalOk = 0;
constexpr std::uint32_t kHalError = 1;

enum ToneProgram { kTones, kPinNotOnTimer };
enum TimingProgram { kAdcScan = 7, kAdcSwappedRanks = 8 };

// 100 MHz / 50 / (2 x (ARR + 1)): the toggled channel's square wave.
double toneOf(std::uint32_t reload) {
  return 1000000.0 / (reload + 1.0);
}

TEST(Tone, FollowsTheTimerRegistersAndTheChannelState) {
  TestBoard board(VCHIP_TONE_FIRMWARE, kTones);
  board.runTo(ms(40));
  const std::vector<board::Beep>& beeps = board.target.board().beeps();
  ASSERT_EQ(beeps.size(), 3U);
  EXPECT_EQ(beeps[0].startUs, 0U);
  EXPECT_NEAR(beeps[0].hz, toneOf(2000), 1e-6);
  // A new period while the tone sounds takes effect at once, although the
  // second start is refused because the channel runs.
  EXPECT_EQ(beeps[1].startUs, ms(10));
  EXPECT_NEAR(beeps[1].hz, toneOf(1000), 1e-6);
  EXPECT_EQ(beeps[1].endUs, std::optional<TimeUs>(ms(20)));
  EXPECT_EQ(beeps[2].startUs, ms(30));
  EXPECT_NEAR(beeps[2].hz, toneOf(4000), 1e-6);
  EXPECT_EQ(board.value(0), kHalOk);
  EXPECT_EQ(board.value(1), kHalError);
  EXPECT_EQ(board.value(2), kHalOk);
  EXPECT_EQ(board.value(3), kHalOk);
}

TEST(Tone, NeedsThePinOnTheTimer) {
  TestBoard board(VCHIP_TONE_FIRMWARE, kPinNotOnTimer);
  board.runTo(ms(40));
  EXPECT_TRUE(board.target.board().beeps().empty());
  EXPECT_EQ(board.value(0), kHalOk);  // the timer itself runs
}

struct ScanCase {
  const char* name;
  int program;
  bool swapped;
};
void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class AdcScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(AdcScanTest, ConvertsTheKnobsInRankOrder) {
  const ScanCase& c = GetParam();
  TestBoard board(VCHIP_TIMING_FIRMWARE, c.program);
  board.target.board().setKnobRaw(0, Knob::RES1, 1234);
  board.target.board().setKnobRaw(0, Knob::RES2, 3000);
  board.runTo(ms(3));
  const std::uint32_t first = c.swapped ? 3000U : 1234U;
  const std::uint32_t second = c.swapped ? 1234U : 3000U;
  EXPECT_EQ(board.value(0), first);
  EXPECT_EQ(board.value(1), second);
  EXPECT_EQ(board.value(2), kHalOk);
  // Each start converts the readings of its moment.
  board.target.board().setKnobRaw(ms(3), Knob::RES1, 4095);
  board.runTo(ms(6));
  EXPECT_EQ(c.swapped ? board.value(1) : board.value(0), 4095U);
}

INSTANTIATE_TEST_SUITE_P(Ranks, AdcScanTest,
                         testing::Values(ScanCase{"ChannelZeroFirst", kAdcScan, false},
                                         ScanCase{"ChannelOneFirst", kAdcSwappedRanks, true}),
                         [](const testing::TestParamInfo<ScanCase>& param) { return param.param.name; });

}  // namespace
