// The greeting's scroll: which window shows when, and the hand-over, driven
// as the main loop drives it (one call per pass, about 6 ms apart).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeChip.h"
#include "HelloScreen.h"
#include "ZorDisplay.h"
#include "ZorDisplayDictionary.h"

namespace {

constexpr auto kNoScreenYet = static_cast<Screen>(0xFF);

// The text on the display image, position 0 first; '?' for a code that no
// character of the greeting has.
std::string shownText() {
  std::string text;
  for (int position = 0; position < 4; ++position) {
    const uint8_t code = displayMemory[3 - position];
    char shown = '?';
    for (char c : std::string(" helo")) {
      if (charToSegmDictionary[static_cast<unsigned char>(c)] == code) shown = c;
    }
    text += shown;
  }
  return text;
}

class HelloScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { fakechip::reset(); }

  // One main-loop pass at the given millisecond count.
  Screen pass(uint32_t ms) {
    fakechip::setTick(ms);
    const Screen next = HelloScreen(previous);
    previous = HELLO_SCREEN;
    return next;
  }

  Screen previous = kNoScreenYet;
};

TEST_F(HelloScreenTest, StartsDarkAndShiftsOnlyAfterTheDeadlineHasPassed) {
  ZORDISPLAY_writeString("8888");
  EXPECT_EQ(pass(0), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "    ");
  EXPECT_EQ(pass(999), HELLO_SCREEN);
  EXPECT_EQ(pass(1000), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "    ") << "a pass exactly at the deadline does not shift";
  EXPECT_EQ(pass(1001), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "   h");
  EXPECT_EQ(pass(2001), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "   h") << "the next deadline counts from the shift";
  EXPECT_EQ(pass(2002), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "  he");
}

TEST_F(HelloScreenTest, ScrollsHelloThroughOnceAndHandsOverWithTheTenthShift) {
  const std::vector<std::string> expected = {"    ", "   h", "  he", " hel", "hell", "ello",
                                             "llo ", "lo  ", "o   ", "    ", "    "};
  std::vector<std::string> windows;
  std::vector<uint32_t> writeTimes;
  Screen next = HELLO_SCREEN;
  for (uint32_t ms = 0; next == HELLO_SCREEN && ms < 20000; ms += 6) {
    ZORDISPLAY_writeString("8888");  // no window of the greeting shows an 8
    next = pass(ms);
    if (shownText() != "????") {
      windows.push_back(shownText());
      writeTimes.push_back(ms);
    }
  }
  EXPECT_EQ(next, CALC_SCREEN);
  EXPECT_EQ(windows, expected);
  // Each shift comes at the first pass more than 1000 ms after the last one.
  for (size_t i = 1; i < writeTimes.size(); ++i) {
    EXPECT_GT(writeTimes[i] - writeTimes[i - 1], 1000U) << "shift " << i;
    EXPECT_LE(writeTimes[i] - writeTimes[i - 1], 1006U) << "shift " << i;
  }
}

TEST_F(HelloScreenTest, RestartsWhenEnteredFromAnotherScreen) {
  pass(0);
  pass(1001);
  pass(2002);
  EXPECT_EQ(shownText(), "  he");
  previous = CALC_SCREEN;
  EXPECT_EQ(pass(2003), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "    ");
  EXPECT_EQ(pass(3003), HELLO_SCREEN);
  EXPECT_EQ(shownText(), "    ");
  pass(3004);
  EXPECT_EQ(shownText(), "   h");
}

TEST_F(HelloScreenTest, KeepsItsPaceWhenTheMillisecondCounterWraps) {
  const uint32_t start = 0xFFFFFFFFU - 2500;
  pass(start);
  uint32_t ms = start;
  int passes = 0;
  while (pass(ms += 6) == HELLO_SCREEN && passes < 5000) ++passes;
  const uint32_t lasted = ms - start;
  EXPECT_GT(lasted, 10010U);
  EXPECT_LE(lasted, 10060U);
}

}  // namespace
