// The calculator screen following selector RES2: the mode point, mode
// restarts, and the hand-over to the menu and back.
#include "ScreenLoop.h"

namespace {

class ModeSelection : public ScreenTest {};

TEST_F(ModeSelection, FirstCallMarksTheModeOfTheSelectorAndShowsZero) {
  // The index is the selector position and also the digit that carries the point. Each position
  // gets a new loop, because the very first call is what is tested.
  const char* shown[] = {"0.000", "00.00", "000.0"};
  for (uint8_t position = 0; position < 3; position++) {
    fakes::reset();
    ScreenLoop person;
    fakes::setSelector(position);
    EXPECT_EQ(person.pass(), CALC_SCREEN);
    EXPECT_EQ(fakes::shown(), shown[position]) << int(position);
  }
}

TEST_F(ModeSelection, SelectorAtTheMenuWhenTheGreetingEndsOpensTheMenuAtOnce) {
  fakes::setSelector(3);
  EXPECT_EQ(loop.pass(BUTTON_S1, BUTTON_PRESSING), MENU_SCREEN);
  EXPECT_EQ(fakes::shown(), "8888");  // no point lit, no mode ran
  EXPECT_TRUE(fakes::takeBeeps().empty());
}

TEST_F(ModeSelection, TurningToAnotherModeMovesThePointAndStartsItFromZero) {
  // A digit is keyed in both modes before they are left, so a number surviving in either would
  // show on return: the 5 in hexadecimal or the 1 in binary.
  enter(2);
  loop.tap(BUTTON_S5);
  fakes::setSelector(0);
  loop.pass();
  loop.tap(BUTTON_S1);
  fakes::setSelector(2);
  loop.pass();
  EXPECT_EQ(fakes::shown(), "000.0");
  fakes::setSelector(0);
  loop.pass();
  EXPECT_EQ(fakes::shown(), "0.000");  // what was keyed before is gone
}

TEST_F(ModeSelection, ModeKeepsItsNumberWhileTheSelectorStays) {
  enter(1);
  loop.play({{'4', BUTTON_S4, false}, {'2', BUTTON_S2, false}}, "42");
  // A second of passes without keys spans two of the 500 ms window periods, and a number that fits
  // the display must not change in it.
  loop.idle(1000);
  EXPECT_EQ(fakes::shown(), "00.42");
}

TEST_F(ModeSelection, EventOnTheModeChangingCallGoesToTheNewModeWithItsKeyMap) {
  enter(0);
  loop.tap(BUTTON_S1);
  fakes::takeBeeps();
  fakes::setSelector(1);
  loop.pass(BUTTON_S5, BUTTON_PRESSING);  // in binary mode S5 has no function
  EXPECT_EQ(fakes::shown(), "00.05");
  EXPECT_EQ(fakes::takeBeeps(), (std::vector<fakes::Beep>{{500.0F, 100}}));
}

TEST_F(ModeSelection, EventOnTheCallThatOpensTheMenuHasNoEffect) {
  enter(1);
  loop.tap(BUTTON_S4);
  fakes::takeBeeps();
  fakes::setSelector(3);
  EXPECT_EQ(loop.pass(BUTTON_S5, BUTTON_PRESSING), MENU_SCREEN);
  // The decimal 4 was drawn as "00.04"; without its point the same digits read "0004".
  EXPECT_EQ(fakes::shown(), "0004");  // point out, number untouched
  EXPECT_TRUE(fakes::takeBeeps().empty());
}

TEST_F(ModeSelection, BackFromTheMenuTheModeRestartsFromZeroWithItsPoint) {
  enter(1);
  loop.tap(BUTTON_S4);
  fakes::setSelector(3);
  loop.pass();
  loop.pass();
  EXPECT_EQ(fakes::shown(), "dura.");
  fakes::setSelector(1);
  // The first pass is the menu handing back, the second the calculator's first call after it. The
  // mode is decimal before and after, so the restart cannot come from a change of mode.
  EXPECT_EQ(loop.pass(), CALC_SCREEN);
  EXPECT_EQ(loop.pass(), CALC_SCREEN);
  EXPECT_EQ(fakes::shown(), "00.00");
}

TEST_F(ModeSelection, ExactlyOnePointMatchesTheSelectorThroughEveryTurn) {
  // The repeated positions check that staying put keeps the point, both in the menu and in a mode.
  const uint8_t turns[] = {0, 2, 1, 3, 3, 0, 3, 2, 2, 1, 0};
  fakes::setSelector(0);
  loop.pass();
  for (uint8_t position : turns) {
    fakes::setSelector(position);
    // Moving between calculator and menu takes one pass to hand over and one to draw, hence two
    // passes per turn.
    loop.pass();
    loop.pass();
    const std::string shown = fakes::shown();
    ASSERT_EQ(shown.size(), 5U) << shown;
    // The point follows the digit of the same number, so position 3 finds it at index 4, as in
    // "dura.".
    EXPECT_EQ(shown.find('.'), position + 1U) << shown;
  }
}

}  // namespace
