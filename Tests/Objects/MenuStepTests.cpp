// The menu module as linked into this program: its editors' steps. The
// menu_screen_object deliverable steps the active tone by 50 Hz, the
// firmware's build of the same source by 100 Hz; EXPECTED_ACTIVE_STEP says
// which build this program holds.
#include <gtest/gtest.h>

#include "MenuScreen.h"
#include "ScreenFakes.h"

namespace {

class MenuModule : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    fakes::setSelector(3);
    press(static_cast<ButtonCode>(0));
  }

  void press(ButtonCode key) {
    ButtonEvent slot{key, BUTTON_PRESSING};
    ASSERT_EQ(MenuScreen(prev_, &slot), MENU_SCREEN);
    prev_ = MENU_SCREEN;
  }

  // Opens the item `forward` steps after "dura" and raises its setting once.
  void raise(int forward) {
    for (int i = 0; i < forward; i++) press(BUTTON_S14);
    press(BUTTON_S13);
    press(BUTTON_S15);
  }

 private:
  Screen prev_ = CALC_SCREEN;
};

TEST_F(MenuModule, ActiveToneStepsByThisBuildsStep) {
  raise(1);
  EXPECT_EQ(appSettings.activeButtonSoundFrequency, 500 + EXPECTED_ACTIVE_STEP);
  EXPECT_EQ(fakes::takeBeeps().back(), (fakes::Beep{500.0F + EXPECTED_ACTIVE_STEP, 100}));
  press(BUTTON_S14);
  press(BUTTON_S14);
  EXPECT_EQ(appSettings.activeButtonSoundFrequency, 500 - EXPECTED_ACTIVE_STEP);
}

TEST_F(MenuModule, DurationAndInactiveToneKeepTheirSteps) {
  raise(0);
  EXPECT_EQ(appSettings.buttonSoundDuration, 125);
  press(BUTTON_S13);
  press(BUTTON_S15);  // back from "dura" to "fre2"
  press(BUTTON_S13);
  press(BUTTON_S15);
  EXPECT_EQ(appSettings.inactiveButtonSoundFrequency, 300);
}

}  // namespace
