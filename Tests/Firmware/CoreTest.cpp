// The application core's own logic: the clamping setters of the sound
// settings, and the service tick that drives the peripheral services.
#include <gtest/gtest.h>

#include <climits>

#include "Adc.h"
#include "ButtonDispatcher.h"
#include "FakeChip.h"
#include "ZorButtons.h"
#include "main.h"

extern "C" {
// The slot holds a single event, and the handler overwrites it. Both names are declared here by
// hand with C linkage, where the linker does not compare types, so they must be kept in step with
// their definitions.
extern ButtonEvent buttonEvent;
void newButtonEventHandler(ButtonEvent event);
}

namespace {

// Copied during static initialisation, before any test can change the settings, so the check of
// the defaults does not depend on the order of the tests.
const AppSettings kSettingsAtReset = appSettings;

TEST(AppSettingsTest, StartFromTheirDefaults) {
  EXPECT_EQ(kSettingsAtReset.buttonSoundDuration, 100);
  EXPECT_EQ(kSettingsAtReset.activeButtonSoundFrequency, 500);
  EXPECT_EQ(kSettingsAtReset.inactiveButtonSoundFrequency, 250);
}

// One argument goes to all three setters. Durations are limited to 0 to 250 and frequencies to 0
// to 1000, so 1100 is stored as 250 and 1000.
struct ClampCase {
  int16_t argument;
  uint16_t storedDuration;
  uint16_t storedFrequency;
};

TEST(AppSettingsTest, SettersClampSignedArgumentsIntoRange) {
  // The negative cases need a signed comparison: -25 read as an unsigned 16-bit number is 65511
  // and would end at the upper limit instead of 0.
  const ClampCase cases[] = {
      {300, 250, 300},        {-25, 0, 0},       {250, 250, 250}, {0, 0, 0},
      {1000, 250, 1000},      {1100, 250, 1000}, {-100, 0, 0},    {75, 75, 75},
      {INT16_MAX, 250, 1000}, {INT16_MIN, 0, 0},
  };
  for (const ClampCase& c : cases) {
    // Three different values that no case expects, so a setter that stores nothing or writes the
    // wrong field is noticed.
    appSettings = {1, 2, 3};
    AppSettigns_SetButtonSoundDuration(c.argument);
    AppSettigns_SetActiveButtonSoundFrequency(c.argument);
    AppSettigns_SetInactiveButtonSoundFrequency(c.argument);
    EXPECT_EQ(appSettings.buttonSoundDuration, c.storedDuration) << c.argument;
    EXPECT_EQ(appSettings.activeButtonSoundFrequency, c.storedFrequency) << c.argument;
    EXPECT_EQ(appSettings.inactiveButtonSoundFrequency, c.storedFrequency) << c.argument;
  }
  // The settings are global, so the defaults are put back for the tests that follow.
  appSettings = kSettingsAtReset;
}

// Calls the timer callback directly, one call standing for one millisecond of the service tick.
// The keys and buttons keep their state in global arrays, so each test clears them to start its
// press timing from zero.
class ServiceTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakechip::reset();
    htim1.Instance = TIM1;
    htim11.Instance = TIM11;
    // The comma joins both assignments into the single statement that forms the loop body; a
    // semicolon there would move the second one out of the loop.
    for (auto& key : zorButtonArray) key.pressedTime = 0, key.isPressed = false;
    for (auto& button : buttonArray)
      button.state = button.prevState = BUTTON_UNPRESSED, button.pressingTime = 0;
    BUTTONDISPATCHER_setCallbackFunction(newButtonEventHandler);
  }

  // Detaches the handler, so that key events in later tests do not reach this file's slot.
  void TearDown() override { BUTTONDISPATCHER_setCallbackFunction(nullptr); }
};

TEST_F(ServiceTickTest, OnlyTheServiceTimerDrivesTheServices) {
  HAL_TIM_PeriodElapsedCallback(&htim1);
  EXPECT_TRUE(fakechip::writes().empty());
  EXPECT_TRUE(fakechip::reads().empty());
  EXPECT_TRUE(fakechip::adcStarts().empty());

  HAL_TIM_PeriodElapsedCallback(&htim11);
  // The counts are exact, so a change to the number of pin writes in the display or keypad code
  // must be matched here.
  EXPECT_EQ(fakechip::writes().size(), 30U + 52U) << "one display digit and one keypad scan";
  EXPECT_EQ(fakechip::reads().size(), 16U);
  ASSERT_EQ(fakechip::adcStarts().size(), 1U);
  EXPECT_EQ(fakechip::adcStarts()[0].hadc, &hadc1);
  EXPECT_EQ(static_cast<void*>(fakechip::adcStarts()[0].data), static_cast<void*>(adcBuufer));
  EXPECT_EQ(fakechip::adcStarts()[0].length, 2U);
}

TEST_F(ServiceTickTest, FeedsRes1FromTheFirstReadingAndRes2FromTheSecond) {
  // The service stores 4095 minus the reading, the full 12-bit scale reversed: a reading of 1595
  // becomes 2500.
  adcBuufer[0] = 4095 - 2500;
  adcBuufer[1] = 4095 - 700;
  // Repeats the same readings until the average has settled on them.
  for (int i = 0; i < 20; ++i) HAL_TIM_PeriodElapsedCallback(&htim11);
  EXPECT_EQ(adcArray[RES1].avarageAdcValue, 2500);
  EXPECT_EQ(adcArray[RES2].avarageAdcValue, 700);
}

TEST_F(ServiceTickTest, AKeyPressReachesTheEventSlot) {
  buttonEvent = {static_cast<ButtonCode>(0), static_cast<ButtonState>(0)};
  // The keys are active low: a pressed key reads as RESET, and the other pins read high.
  fakechip::setPinReader([](GPIO_TypeDef* port, uint16_t pin) {
    return port == BUT1_GPIO_Port && pin == BUT1_Pin ? GPIO_PIN_RESET : GPIO_PIN_SET;  // S0 held
  });
  // The press is reported on the 26th tick. The slot must still be empty after 25, which pins the
  // debounce time from both sides.
  for (int i = 0; i < 25; ++i) HAL_TIM_PeriodElapsedCallback(&htim11);
  EXPECT_EQ(buttonEvent.code, 0);
  HAL_TIM_PeriodElapsedCallback(&htim11);
  EXPECT_EQ(buttonEvent.code, BUTTON_S0);
  EXPECT_EQ(buttonEvent.state, BUTTON_PRESSING);
  newButtonEventHandler({BUTTON_S9, BUTTON_LONGPRESSED});
  EXPECT_EQ(buttonEvent.code, BUTTON_S9) << "a newer event replaces the slot";
  EXPECT_EQ(buttonEvent.state, BUTTON_LONGPRESSED);
}

}  // namespace
