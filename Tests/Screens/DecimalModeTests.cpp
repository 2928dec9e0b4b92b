// Decimal mode, played through the calculator screen as a person keys it in.
#include "ScreenLoop.h"

namespace {

// Digits are tapped; the operators + - * / are held and act at the release;
// = equals, c clear.
const Keymap decimalKeys = {
    {'0', BUTTON_S0, false}, {'1', BUTTON_S1, false}, {'2', BUTTON_S2, false},  {'3', BUTTON_S3, false},
    {'4', BUTTON_S4, false}, {'5', BUTTON_S5, false}, {'6', BUTTON_S6, false},  {'7', BUTTON_S7, false},
    {'8', BUTTON_S8, false}, {'9', BUTTON_S9, false}, {'+', BUTTON_S15, true},  {'-', BUTTON_S14, true},
    {'*', BUTTON_S13, true}, {'/', BUTTON_S10, true}, {'=', BUTTON_S12, false}, {'c', BUTTON_S11, false},
};

class DecimalMode : public ScreenTest {
 protected:
  void key(const std::string& symbols) { loop.play(decimalKeys, symbols); }
};

TEST_F(DecimalMode, KeySequencesShowTheirResult) {
  struct Case {
    const char* keys;
    const char* shown;  // the first window of a five-character number
  };
  const Case cases[] = {
      {"", "00.00"},         {"42", "00.42"},
      {"12345", "23.45"},  // the leading digit drops out
      {"9999+1=", "99.99"},  {"0-9999=", "-9.99"},
      {"200*200=", "99.99"}, {"0-200=*200=", "-9.99"},  // the exact product is limited
      {"7/2=", "00.03"},     {"0-7=/2=", "-0.03"},      // toward zero
      {"5/0=", "00.00"},     {"2+3*4=", "00.20"},       // left to right
      {"5+*3=", "00.15"},    {"5*+3=", "00.03"},
      {"5/+3=", "00.03"},    {"5+", "00.00"},       // the new entry
      {"42=", "00.42"},                             // nothing pending
      {"12=3", "01.23"},                            // digits extend a result
      {"0-5=3", "-0.47"},                           // (-5 * 10) rem 10000 + 3
      {"0-5=35", "-4.65"},   {"0-1=000", "-1.00"},  // -1000 shows its sign window first
      {"0-1234=5", "-2.33"},                        // -2335
      {"12+3c", "00.00"},    {"12+3c4=", "00.04"},  // clear drops the pending operator too
      {"0-999=", "-9.99"},
  };
  for (const Case& c : cases) {
    fakes::reset();
    ScreenLoop person;
    fakes::setSelector(1);
    person.pass();
    person.play(decimalKeys, c.keys);
    EXPECT_EQ(fakes::shown(), c.shown) << c.keys;
  }
}

TEST_F(DecimalMode, DigitsEqualsAndClearActWhenPressedOperatorsWhenReleasedAfterAHold) {
  const uint16_t digits = 0x2777;
  const uint16_t operators = BUTTON_S10 | BUTTON_S13 | BUTTON_S14 | BUTTON_S15;
  expectKeyMap(
      [](ScreenLoop& person) {
        fakes::setSelector(1);
        person.pass();
        person.play(decimalKeys, "12");
      },
      {{digits | BUTTON_S11 | BUTTON_S12, BUTTON_PRESSING, Answer::ACTIVE},
       {operators, BUTTON_LONGPRESSED, Answer::ACTIVE}});
}

TEST_F(DecimalMode, ShortPressOfAnOperatorDoesNothingHeldOneBeepsOnceAtTheRelease) {
  enter(1);
  key("5");
  fakes::takeBeeps();
  loop.tap(BUTTON_S15);
  EXPECT_EQ(fakes::shown(), "00.05");
  EXPECT_TRUE(fakes::takeBeeps().empty());

  loop.pass(BUTTON_S15, BUTTON_PRESSING);
  loop.pass(BUTTON_S15, BUTTON_LONGPRESSING);
  EXPECT_EQ(fakes::shown(), "00.05");
  EXPECT_TRUE(fakes::takeBeeps().empty());
  loop.pass(BUTTON_S15, BUTTON_LONGPRESSED);
  EXPECT_EQ(fakes::shown(), "00.00");
  EXPECT_EQ(fakes::takeBeeps().size(), 1U);

  key("3=");
  EXPECT_EQ(fakes::shown(), "00.08");
}

TEST_F(DecimalMode, HeldDigitEntersOnce) {
  enter(1);
  loop.hold(BUTTON_S7);
  EXPECT_EQ(fakes::shown(), "00.07");
  EXPECT_EQ(fakes::takeBeeps().size(), 1U);
}

// The texts shown on each pass over `ms`, each listed once per run of equal texts.
std::vector<std::string> windowsOver(ScreenLoop& loop, uint32_t ms) {
  std::vector<std::string> seen{fakes::shown()};
  const uint32_t start = fakes::tick();
  while (fakes::tick() - start < ms) {  // counted across the counter's wrap
    loop.pass();
    if (fakes::shown() != seen.back()) seen.push_back(fakes::shown());
  }
  return seen;
}

TEST_F(DecimalMode, MinusNineHundredNinetyNineShowsSteadily) {
  enter(1);
  key("0-999=");
  EXPECT_EQ(windowsOver(loop, 2000), (std::vector<std::string>{"-9.99"}));
}

TEST_F(DecimalMode, LongNumberAlternatesItsWindowsEveryHalfSecondSignFirst) {
  enter(1);
  key("0-1000");
  fakes::setTick(20000);
  loop.pass(BUTTON_S12, BUTTON_PRESSING);
  EXPECT_EQ(fakes::shown(), "-1.00");

  // The window changes on the first pass after each 500 ms deadline.
  std::vector<uint32_t> changes;
  std::string last = fakes::shown();
  while (fakes::tick() < 22000) {
    const uint32_t now = fakes::tick();
    loop.pass();
    if (fakes::shown() != last) {
      changes.push_back(now);
      last = fakes::shown();
    }
  }
  ASSERT_EQ(changes.size(), 3U);
  uint32_t previous = 20000;
  for (uint32_t change : changes) {
    EXPECT_GT(change, previous + 500);
    EXPECT_LE(change, previous + 500 + ScreenLoop::PASS_MS);
    previous = change;
  }
  EXPECT_EQ(last, "10.00");
}

// Across the millisecond counter's wrap the windows keep their 500 ms: one
// change in the half second before it, not one at every pass. A change 500 ms
// before the wrap sets the deadline to 0 itself, which is not the state of a
// mode just entered.
TEST_F(DecimalMode, LongNumberKeepsItsPaceAcrossTheCounterWrap) {
  for (const uint32_t start :
       {0xFFFFFFFFU - 700U, 0xFFFFFFFFU - 499U, 0xFFFFFFFFU - 300U, 0xFFFFFFFFU - 10U}) {
    SCOPED_TRACE(start);
    enter(1);
    key("c0-1000");
    fakes::setTick(start);
    loop.pass(BUTTON_S12, BUTTON_PRESSING);
    EXPECT_EQ(fakes::shown(), "-1.00") << "the sign window first";
    // Over 1.2 s from the equals pass: two changes, 500 ms apart.
    const std::vector<std::string> seen = windowsOver(loop, 1200);
    EXPECT_EQ(seen, (std::vector<std::string>{"-1.00", "10.00", "-1.00"}));
  }
}

TEST_F(DecimalMode, LongNumberSoonAfterAWindowChangeShowsItsDigitsUntilTheDeadline) {
  enter(1);
  key("0-1234=");
  const uint32_t changed = fakes::tick() - ScreenLoop::PASS_MS;  // the equals pass showed window 0
  EXPECT_EQ(fakes::shown(), "-1.23");

  key("c0-5678=");
  ASSERT_LT(fakes::tick(), changed + 500);
  EXPECT_EQ(windowsOver(loop, changed + 500 + ScreenLoop::PASS_MS - fakes::tick()),
            (std::vector<std::string>{"56.78", "-5.67"}));
}

}  // namespace
