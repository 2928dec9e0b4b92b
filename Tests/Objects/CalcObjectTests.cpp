// The calc_screen_object deliverable linked on its own against fakes of its
// imports: the three modes and the hand-over to the menu.
#include <gtest/gtest.h>

#include "CalcScreen.h"
#include "ScreenFakes.h"

namespace {

TEST(CalcModule, RunsEachModeOfTheSelectorAndHandsOverToTheMenu) {
  fakes::reset();
  Screen prev = HELLO_SCREEN;
  auto pass = [&prev](ButtonCode key, ButtonState state) {
    ButtonEvent slot{key, state};
    const Screen next = CalcScreen(prev, &slot);
    prev = CALC_SCREEN;
    return next;
  };

  EXPECT_EQ(pass(BUTTON_S1, BUTTON_PRESSING), CALC_SCREEN);
  EXPECT_EQ(fakes::shown(), "0.001");
  fakes::setSelector(1);
  pass(BUTTON_S7, BUTTON_PRESSING);
  EXPECT_EQ(fakes::shown(), "00.07");
  fakes::setSelector(2);
  pass(BUTTON_S10, BUTTON_PRESSED);
  EXPECT_EQ(fakes::shown(), "000.f");
  EXPECT_EQ(fakes::takeBeeps(), (std::vector<fakes::Beep>(3, {500.0F, 100})));
  fakes::setSelector(3);
  EXPECT_EQ(pass(BUTTON_S1, BUTTON_PRESSING), MENU_SCREEN);
}

}  // namespace
