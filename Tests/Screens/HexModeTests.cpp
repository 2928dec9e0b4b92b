// Hexadecimal mode, played through the calculator screen as a person keys it in.
#include "ScreenLoop.h"

namespace {

// Digits 0-9 and a-f are short presses; the functions are held: & | ^ + - * /
// the operators, = equals, C clear.
const Keymap hexKeys = {
    {'0', BUTTON_S0, false},  {'1', BUTTON_S1, false},  {'2', BUTTON_S2, false},  {'3', BUTTON_S3, false},
    {'4', BUTTON_S4, false},  {'5', BUTTON_S5, false},  {'6', BUTTON_S6, false},  {'7', BUTTON_S7, false},
    {'8', BUTTON_S8, false},  {'9', BUTTON_S9, false},  {'a', BUTTON_S15, false}, {'b', BUTTON_S14, false},
    {'c', BUTTON_S13, false}, {'d', BUTTON_S12, false}, {'e', BUTTON_S11, false}, {'f', BUTTON_S10, false},
    {'&', BUTTON_S15, true},  {'|', BUTTON_S14, true},  {'^', BUTTON_S13, true},  {'+', BUTTON_S7, true},
    {'-', BUTTON_S4, true},   {'*', BUTTON_S1, true},   {'/', BUTTON_S10, true},  {'=', BUTTON_S12, true},
    {'C', BUTTON_S11, true},
};

class HexMode : public ScreenTest {};

TEST_F(HexMode, KeySequencesShowTheirResult) {
  struct Case {
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"", "000.0"},
      {"abc", "0ab.c"},
      {"abcde", "bcd.e"},  // the leading digit drops out
      {"1+2=", "000.3"},
      {"0-1=", "fff.f"},
      {"ffff+1=", "000.0"},
      {"100*100=", "000.0"},
      {"ffff*ffff=", "000.1"},
      {"7/2=", "000.3"},
      {"5/0=", "000.0"},
      {"f0&3c=", "003.0"},
      {"f0|0f=", "00f.f"},
      {"ff^0f=", "00f.0"},
      {"5-3+1=", "000.3"},  // left to right
      {"9-5&f=", "000.4"},
      {"f&9-5=", "000.4"},
      {"2+*3=", "000.6"},  // + with an entry of 0, then *
                           // replaces it
      {"2*+3=", "000.3"},
      {"5+", "000.0"},     // the new entry
      {"12=", "001.2"},    // nothing pending
      {"1+2=3", "003.3"},  // digits extend a result
      {"12+3C", "000.0"},
      {"12+3C4=", "000.4"},  // clear drops the pending operator too
  };
  for (const Case& c : cases) {
    fakes::reset();
    ScreenLoop person;
    fakes::setSelector(2);
    person.pass();
    person.play(hexKeys, c.keys);
    EXPECT_EQ(fakes::shown(), c.shown) << c.keys;
  }
}

TEST_F(HexMode, EveryShortPressIsADigitAndNineHeldKeysActWhileStillDown) {
  const uint16_t functions = BUTTON_S1 | BUTTON_S4 | BUTTON_S7 | BUTTON_S10 | BUTTON_S11 | BUTTON_S12 |
                             BUTTON_S13 | BUTTON_S14 | BUTTON_S15;
  expectKeyMap(
      [](ScreenLoop& person) {
        fakes::setSelector(2);
        person.pass();
        person.play(hexKeys, "12");
      },
      {{0xFFFF, BUTTON_PRESSED, Answer::ACTIVE}, {functions, BUTTON_LONGPRESSING, Answer::ACTIVE}});
}

TEST_F(HexMode, DigitIsTakenAtTheReleaseAndAHeldKeyActsOnceBeforeIt) {
  enter(2);
  loop.pass(BUTTON_S7, BUTTON_PRESSING);
  EXPECT_EQ(fakes::shown(), "000.0");
  loop.pass(BUTTON_S7, BUTTON_PRESSED);
  EXPECT_EQ(fakes::shown(), "000.7");
  EXPECT_EQ(fakes::takeBeeps().size(), 1U);

  loop.pass(BUTTON_S7, BUTTON_PRESSING);
  loop.pass(BUTTON_S7, BUTTON_LONGPRESSING);
  EXPECT_EQ(fakes::shown(), "000.0");  // plus, with a new entry
  EXPECT_EQ(fakes::takeBeeps().size(), 1U);
  loop.pass(BUTTON_S7, BUTTON_LONGPRESSED);
  EXPECT_TRUE(fakes::takeBeeps().empty());

  loop.play(hexKeys, "1=");
  EXPECT_EQ(fakes::shown(), "000.8");
}

TEST_F(HexMode, HeldKeyWithoutFunctionDoesNothing) {
  enter(2);
  loop.play(hexKeys, "3");
  fakes::takeBeeps();
  loop.hold(BUTTON_S0);
  EXPECT_EQ(fakes::shown(), "000.3");
  EXPECT_TRUE(fakes::takeBeeps().empty());
}

}  // namespace
