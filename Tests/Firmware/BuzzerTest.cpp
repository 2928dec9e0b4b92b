// The buzzer: the timer period it picks for a tone, and when a timed beep
// ends, checked as the service tick checks it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Buzzer.h"
#include "FakeChip.h"
#include "main.h"

namespace {

// Plays tones on the fake chip and reads the result from TIM1's ARR and from the fake's record of
// channel starts and stops. Time moves only when a test sets the tick, so each deadline can be
// checked to the exact millisecond.
class BuzzerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakechip::reset();
    // The pending flag and the deadline are globals that outlive a test; a beep left pending would
    // otherwise end the next test's tone.
    isBuzzerTimerOn = false;
    buzzerTimeToOff = 0;
  }

  // The service tick's check at a given millisecond count.
  static void checkAt(uint32_t ms) {
    fakechip::setTick(ms);
    BUZZER_check();
  }

  static uint32_t period() { return TIM1->ARR; }
  // The counter runs from 0 to ARR, so a cycle lasts ARR + 1 microseconds: ARR 2000 gives 1000000
  // / 2001 = 499.75 Hz, slightly below the 500 Hz asked for.
  static double toneHz() { return 1000000.0 / (period() + 1); }
};

TEST_F(BuzzerTest, PeriodIsTheWholeNumberOfMicrosecondsPerToneCycle) {
  for (int hz = 50; hz <= 1000; hz += 50) {
    fakechip::reset();
    BUZZER_on(static_cast<float>(hz));
    // The division drops the remainder: 350 Hz gives 2857.14, stored as 2857.
    EXPECT_EQ(period(), static_cast<uint32_t>(1000000 / hz)) << hz << " Hz";
    EXPECT_TRUE(fakechip::toneChannelRunning()) << hz << " Hz";
  }
  BUZZER_on(500.0F);
  EXPECT_NEAR(toneHz(), 499.750, 0.001);
}

TEST_F(BuzzerTest, ATooLowToneGetsTheLongestPeriodThatFits) {
  // ARR holds 16 bits. 15 Hz would need 66666, and the smallest float a value beyond any integer
  // type, so the limit has to apply before the conversion to an integer, which is undefined for
  // such values.
  for (float hz : {15.0F, 1.0F, 0.001F, std::numeric_limits<float>::denorm_min()}) {
    BUZZER_on(hz);
    EXPECT_EQ(period(), 0xFFFFU) << hz << " Hz";
  }
  BUZZER_on(16.0F);
  EXPECT_EQ(period(), 62500U);
}

TEST_F(BuzzerTest, ZeroOrNoFrequencyIsSilenceAndLeavesThePeriod) {
  // Each round first sounds 1000 Hz, so there is a tone to stop and a known period to keep. NaN
  // compares false with everything, so a plain test for zero or below would let it through.
  for (float hz : {0.0F, -0.0F, -440.0F, std::nanf("")}) {
    BUZZER_on(1000.0F);
    BUZZER_on(hz);
    EXPECT_FALSE(fakechip::toneChannelRunning()) << hz;
    EXPECT_EQ(period(), 1000U) << hz;
  }
}

TEST_F(BuzzerTest, ABeepEndsAtTheFirstCheckAtOrAfterItsDeadline) {
  fakechip::setTick(5000);
  BUZZER_onForTime(500.0F, 100);
  EXPECT_EQ(period(), 2000U);
  checkAt(5099);
  EXPECT_TRUE(fakechip::toneChannelRunning());
  checkAt(5100);
  EXPECT_FALSE(fakechip::toneChannelRunning());
  EXPECT_FALSE(isBuzzerTimerOn);
  EXPECT_EQ(buzzerTimeToOff, 0U);
}

TEST_F(BuzzerTest, AZeroLengthBeepEndsAtTheNextCheck) {
  fakechip::setTick(42);
  BUZZER_onForTime(250.0F, 0);
  EXPECT_TRUE(fakechip::toneChannelRunning());
  // The deadline is 42 + 0, equal to the current tick, and a check at the deadline itself already
  // ends the beep.
  checkAt(42);
  EXPECT_FALSE(fakechip::toneChannelRunning());
}

TEST_F(BuzzerTest, ASilentBeepStopsASoundingToneAndStaysPendingForItsTime) {
  BUZZER_on(700.0F);
  fakechip::setTick(10);
  BUZZER_onForTime(0.0F, 100);
  EXPECT_FALSE(fakechip::toneChannelRunning());
  EXPECT_TRUE(isBuzzerTimerOn);
  // The channel is already silent, yet the beep keeps its deadline of 10 + 100 = 110. The stop
  // count shows that the check acts there and not one tick earlier.
  const int stops = fakechip::toneChannelStops();
  checkAt(109);
  EXPECT_EQ(fakechip::toneChannelStops(), stops);
  checkAt(110);
  EXPECT_EQ(fakechip::toneChannelStops(), stops + 1);
  EXPECT_FALSE(isBuzzerTimerOn);
}

TEST_F(BuzzerTest, ASecondBeepChangesTheToneAndMovesTheEnd) {
  fakechip::setTick(1000);
  BUZZER_onForTime(500.0F, 100);
  checkAt(1050);
  BUZZER_onForTime(250.0F, 100);
  EXPECT_EQ(period(), 4000U);
  EXPECT_EQ(fakechip::toneChannelStarts(), 1) << "the running channel is not restarted";
  // The second beep moved the deadline from 1100 to 1050 + 100 = 1150.
  checkAt(1100);
  EXPECT_TRUE(fakechip::toneChannelRunning()) << "the first deadline no longer counts";
  checkAt(1149);
  EXPECT_TRUE(fakechip::toneChannelRunning());
  checkAt(1150);
  EXPECT_FALSE(fakechip::toneChannelRunning());
}

TEST_F(BuzzerTest, ABeepAcrossTheCounterWrapEndsAtTheNextCheck) {
  // The start lies 50 ticks below the wrap, so adding 100 gives 50. That is a smaller number than
  // the current tick, so the check takes the deadline as already reached.
  const uint32_t start = 0xFFFFFFFFU - 49;
  fakechip::setTick(start);
  BUZZER_onForTime(500.0F, 100);
  EXPECT_EQ(buzzerTimeToOff, 50U) << "the deadline wraps with the 32-bit counter";
  checkAt(start);
  EXPECT_FALSE(fakechip::toneChannelRunning());
}

TEST_F(BuzzerTest, NoPendingBeepMeansTheCheckLeavesTheToneAlone) {
  BUZZER_on(300.0F);
  // The highest possible tick lies at or past any deadline, so only the cleared pending flag keeps
  // the tone sounding.
  checkAt(0xFFFFFFFFU);
  EXPECT_TRUE(fakechip::toneChannelRunning());
  EXPECT_EQ(fakechip::toneChannelStops(), 0);
}

}  // namespace
