// The selector position filter: averaging, the borders with their dead band,
// and one step per reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Adc.h"

namespace {

// Drives the selector filter through the firmware's global adcArray and checks the stored window,
// the average and the position. Most tests put a known state in with prime, send raw readings
// through ADC_update and read the result back through selector. Two tests instead build an
// AdcStruct of their own and call ADC_updateAvarageValue and then ADC_updatePos, the average first
// because the position is judged from it.
constexpr uint16_t kFullScale = 4095;

// Returns a reference into the firmware's own array, so writes through it change what the next
// ADC_update works on.
AdcStruct& selector(AdcCode code) {
  return adcArray[code];
}

// Puts a selector at a position with a window full of one (stored) value.
void prime(AdcCode code, uint8_t position, uint16_t storedValue) {
  AdcStruct& adc = selector(code);
  adc.currentPos = position;
  for (auto& value : adc.lastValuesArray) value = storedValue;
  adc.avarageAdcValue = storedValue;
  // The next reading replaces slot 0, which the test of the first reading relies on.
  adc.lastValueIndex = 0;
}

// Feeds the raw reading whose inverted value is `average`.
void feedAverage(AdcCode code, uint16_t average) {
  // The filter stores 4095 minus the raw value, so an average of 2069 needs a raw reading of 2026.
  ADC_update(code, static_cast<uint16_t>(kFullScale - average));
}

class SelectorTest : public ::testing::Test {
 protected:
  // adcArray is global and outlives each test, so both selectors go back to position 0 with an
  // all-zero window.
  void SetUp() override {
    prime(RES1, 0, 0);
    prime(RES2, 0, 0);
  }
};

struct BorderCase {
  AdcCode code;
  uint8_t from;
  uint16_t average;  // a steady average, already inverted
  uint8_t to;
};

class SelectorBorderTest : public SelectorTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(SelectorBorderTest, StepsOnlyWhenTheAverageClearsTheDeadBand) {
  const BorderCase& c = GetParam();
  // The window already holds the tested average, so one more equal reading leaves it exact, and a
  // single reading allows one step at most. The position held before matters: at 2047 RES1 stays
  // at 0 or at 1, whichever it had.
  prime(c.code, c.from, c.average);
  feedAverage(c.code, c.average);
  EXPECT_EQ(selector(c.code).avarageAdcValue, c.average);
  EXPECT_EQ(selector(c.code).currentPos, c.to);
}

// Borders: RES1 2048; RES2 1024, 2048, 3072; dead band 20 either side.
INSTANTIATE_TEST_SUITE_P(Borders, SelectorBorderTest,
                         ::testing::Values(BorderCase{RES1, 0, 2068, 0}, BorderCase{RES1, 0, 2069, 1},
                                           BorderCase{RES1, 1, 2028, 1}, BorderCase{RES1, 1, 2027, 0},
                                           BorderCase{RES1, 0, 2047, 0}, BorderCase{RES1, 1, 2047, 1},
                                           BorderCase{RES2, 0, 1044, 0}, BorderCase{RES2, 0, 1045, 1},
                                           BorderCase{RES2, 1, 1004, 1}, BorderCase{RES2, 1, 1003, 0},
                                           BorderCase{RES2, 1, 2068, 1}, BorderCase{RES2, 1, 2069, 2},
                                           BorderCase{RES2, 2, 2028, 2}, BorderCase{RES2, 2, 2027, 1},
                                           BorderCase{RES2, 2, 3092, 2}, BorderCase{RES2, 2, 3093, 3},
                                           BorderCase{RES2, 3, 3052, 3}, BorderCase{RES2, 3, 3051, 2},
                                           BorderCase{RES2, 3, 4095, 3}, BorderCase{RES2, 0, 0, 0}),
                         [](const auto& test) {
                           const BorderCase& c = test.param;
                           // Test names must be unique and hold only letters, digits and
                           // underscores; selector, start position and average together tell the
                           // cases apart.
                           return std::string(c.code == RES1 ? "RES1" : "RES2") + "_from" +
                                  std::to_string(c.from) + "_avg" + std::to_string(c.average);
                         });

TEST_F(SelectorTest, TheFirstReadingOfZeroEntersAsFullScale) {
  ADC_update(RES2, 0);
  EXPECT_EQ(selector(RES2).lastValuesArray[0], kFullScale);
  // Whole-number division: 4095 / 20 gives 204, far below the 1045 needed to leave position 0.
  EXPECT_EQ(selector(RES2).avarageAdcValue, kFullScale / 20) << "the other 19 slots count as 0";
  EXPECT_EQ(selector(RES2).currentPos, 0);
  EXPECT_EQ(selector(RES1).avarageAdcValue, 0) << "RES1 untouched";
}

TEST_F(SelectorTest, AFullTurnInOneTickStepsOnePositionPerReading) {
  std::vector<int> stepsAt;
  uint8_t last = selector(RES2).currentPos;
  // After n readings the average is 4095 * n / 20 until the window is full at 20. Reading 5 gives
  // 1023, still short of 1044; the last five readings replace full-scale values with the same.
  for (int reading = 1; reading <= 25; ++reading) {
    ADC_update(RES2, 0);  // raw 0 is the inverted full scale
    if (selector(RES2).currentPos != last) {
      EXPECT_EQ(selector(RES2).currentPos, last + 1) << "reading " << reading;
      last = selector(RES2).currentPos;
      stepsAt.push_back(reading);
    }
  }
  // Averages 1228, 2252 and 3276 are the first past 1044, 2068 and 3092.
  EXPECT_EQ(stepsAt, (std::vector<int>{6, 11, 16}));
  EXPECT_EQ(selector(RES2).avarageAdcValue, kFullScale);
}

TEST_F(SelectorTest, TheWindowAveragesTheLastTwentyReadings) {
  for (int i = 0; i < 20; ++i) ADC_update(RES1, 4095);  // stored as 0
  // Five slots of 400 and fifteen of 0 give 2000 / 20 = 100.
  for (int i = 0; i < 5; ++i) ADC_update(RES1, 4095 - 400);
  EXPECT_EQ(selector(RES1).avarageAdcValue, 100);
  for (int i = 0; i < 15; ++i) ADC_update(RES1, 4095 - 400);
  EXPECT_EQ(selector(RES1).avarageAdcValue, 400) << "the oldest readings have left the window";
  // Forty readings are two full rounds of the twenty slots, so the index is back at its start.
  EXPECT_EQ(selector(RES1).lastValueIndex, 0);
}

TEST_F(SelectorTest, ASelectorWithoutPositionsNeverMoves) {
  AdcStruct plain = {RES1, false, 0, {0, 0, 0}, 0, 0, {}, 0};
  for (int i = 0; i < 40; ++i) {
    ADC_updateAvarageValue(&plain, 4095);
    ADC_updatePos(&plain);
  }
  EXPECT_EQ(plain.avarageAdcValue, 4095) << "not inverted";
  EXPECT_EQ(plain.currentPos, 0);
}

TEST_F(SelectorTest, ABorderBelowTheDeadBandKeepsItsLowerSide) {
  // Starts at position 1 with its lower border at 10. The limit for stepping down is -10, which an
  // average of 0 doesn't pass; wrapped to 16 bits it would be 65526 and the selector would drop to
  // 0.
  AdcStruct low = {RES1, false, 2, {10, 0, 0}, 1, 0, {}, 0};
  ADC_updateAvarageValue(&low, 0);
  ADC_updatePos(&low);
  EXPECT_EQ(low.currentPos, 1) << "10 - 20 is below every average, not a wrapped large number";
}

TEST_F(SelectorTest, AnUnknownSelectorCodeChangesNothing) {
  // Nonzero contents make a stray write of 0 visible in the byte comparison.
  prime(RES2, 2, 2500);
  unsigned char before[sizeof(adcArray)];
  std::memcpy(before, adcArray, sizeof(adcArray));
  ADC_update(static_cast<AdcCode>(2), 0);
  ADC_update(static_cast<AdcCode>(0xFF), 4095);
  EXPECT_EQ(std::memcmp(before, adcArray, sizeof(adcArray)), 0);
}

}  // namespace
