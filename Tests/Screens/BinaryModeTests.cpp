// Binary mode, played through the calculator screen as a person keys it in.
#include "ScreenLoop.h"

namespace {

// 0 and 1 are bits; & | ^ the operators, = equals, c clear.
const Keymap binaryKeys = {
    {'0', BUTTON_S0, false},  {'1', BUTTON_S1, false},  {'&', BUTTON_S15, false}, {'|', BUTTON_S14, false},
    {'^', BUTTON_S13, false}, {'=', BUTTON_S12, false}, {'c', BUTTON_S11, false},
};

class BinaryMode : public ScreenTest {};

TEST_F(BinaryMode, KeySequencesShowTheirResult) {
  struct Case {
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"", "0.000"},
      {"101", "0.101"},
      {"1100&1010=", "1.000"},
      {"1100|1010=", "1.110"},
      {"1100^1010=", "0.110"},
      {"1100&", "0.000"},         // the new entry
      {"10001", "0.001"},         // the first bit is out of view
      {"11111^1111=", "0.000"},   // and stays in the value, out of view
      {"10001^10000=", "0.001"},  // 17 XOR 16
      {"1100&|1010=", "1.010"},   // AND with an entry of 0, then OR replaces it
      {"1100|&1010=", "1.000"},
      {"1100&1010|0001=", "1.001"},   // chained left to right
      {"101=", "0.101"},              // nothing pending
      {"11=1", "0.111"},              // bits extend a result
      {"1100&1010=&0110=", "0.000"},  // a result is the next left operand
      {"1100&1010c", "0.000"},
      {"1100&1010c0011=", "0.011"},  // clear drops the pending operator too
      {"111111111", "1.111"},
  };
  for (const Case& c : cases) {
    fakes::reset();
    ScreenLoop person;
    person.pass();
    person.play(binaryKeys, c.keys);
    EXPECT_EQ(fakes::shown(), c.shown) << c.keys;
  }
}

TEST_F(BinaryMode, AnswersKeysWhenTheyGoDownAndTheNineOtherKeysInTheInactiveTone) {
  const uint16_t acting =
      BUTTON_S0 | BUTTON_S1 | BUTTON_S11 | BUTTON_S12 | BUTTON_S13 | BUTTON_S14 | BUTTON_S15;
  expectKeyMap(
      [](ScreenLoop& person) {
        person.pass();
        person.play(binaryKeys, "101");
      },
      {{acting, BUTTON_PRESSING, Answer::ACTIVE}, {0xFFFF, BUTTON_PRESSING, Answer::INACTIVE}});
}

TEST_F(BinaryMode, HeldBitEntersOnceWithOneBeep) {
  enter(0);
  loop.hold(BUTTON_S1);
  EXPECT_EQ(fakes::shown(), "0.001");
  EXPECT_EQ(fakes::takeBeeps(), (std::vector<fakes::Beep>{{500.0F, 100}}));
}

TEST_F(BinaryMode, BeepsFollowTheSettings) {
  appSettings = {30, 800, 0};
  enter(0);
  loop.tap(BUTTON_S1);
  loop.tap(BUTTON_S5);
  EXPECT_EQ(fakes::takeBeeps(), (std::vector<fakes::Beep>{{800.0F, 30}, {0.0F, 30}}));
}

}  // namespace
