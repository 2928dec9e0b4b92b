// The whole firmware on the virtual board: what a person sees on the display
// (decoded by the board from the pins), hears from the buzzer and does with
// keys and knobs, from power-on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "HostTarget.h"
#include "ImageTarget.h"
#include "KnobPositions.h"
#include "Target.h"

namespace {

using board::Key;
using board::Knob;
using board::Net;
using board::Segments;
using board::TimeUs;

constexpr TimeUs kMs = 1000;

// Segments as the display shows them (bit 0 = a ... bit 6 = g, bit 7 = dot),
// for the characters these tests read.
const std::map<char, Segments> kGlyphs = {
    {' ', 0x00}, {'0', 0x3F}, {'5', 0x6D}, {'8', 0x7F}, {'h', 0x76}, {'e', 0x79}, {'l', 0x38}, {'o', 0x5C},
};

// The display as text, one character per digit, "." after a lit point;
// '?' for a pattern none of the glyphs above has.
std::string text(const board::DisplayState& state) {
  std::string shown;
  for (Segments digit : state.digits) {
    char c = '?';
    for (const auto& [glyph, segments] : kGlyphs) {
      if (segments == (digit & ~board::kSegDot)) c = glyph;
    }
    shown += c;
    if (digit & board::kSegDot) shown += '.';
  }
  return shown;
}

// Which positions have their point lit.
std::string dots(const board::DisplayState& state) {
  std::string lit;
  for (Segments digit : state.digits) lit += (digit & board::kSegDot) ? '*' : '-';
  return lit;
}

// Records the rising edges of a net.
class EdgeRecorder : public board::BoardObserver {
 public:
  explicit EdgeRecorder(Net net) : net_(net) {}
  void onNetLevel(TimeUs time, Net net, board::Level level) override {
    if (net == net_ && level == board::Level::High && last_ != board::Level::High) rises.push_back(time);
    if (net == net_) last_ = level;
  }
  std::vector<TimeUs> rises;

 private:
  Net net_;
  board::Level last_ = board::Level::Floating;
};

// The same firmware as the host build on the native core and as the flash
// image on the emulated chip.
enum class Kind { Host, Image };

std::string kindName(Kind kind) {
  return kind == Kind::Host ? "host" : "image";
}

class FirmwareOnBoardTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
#ifndef FIRMWARE_BOARD_IMAGE
    if (GetParam() == Kind::Image) GTEST_SKIP() << "this build has no emulator of the flash image";
#elif defined(__SANITIZE_ADDRESS__)
    // Here the sanitizers watch the host firmware; the image's runs belong to
    // the plain build, where the emulator runs ten times faster.
    if (GetParam() == Kind::Image) GTEST_SKIP() << "the flash image runs in the build without sanitizers";
#else
    if (GetParam() == Kind::Image && !std::ifstream(FIRMWARE_BOARD_IMAGE).good()) {
      GTEST_SKIP() << "no flash image at " << FIRMWARE_BOARD_IMAGE << " (build the f411 preset first)";
    }
#endif
  }

  void powerOn(sim::TargetOptions options = {}) {
    target.reset();
#ifdef FIRMWARE_BOARD_IMAGE
    if (GetParam() == Kind::Image) {
      target = emu::makeImageTarget(options, FIRMWARE_BOARD_IMAGE);
      return;
    }
#endif
    target = host::makeHostTarget(options);
  }

  void runTo(TimeUs ms) {
    target->runUntil(ms * kMs);
  }
  board::Board& board() {
    return target->board();
  }
  std::string shownAt(TimeUs ms) {
    runTo(ms);
    return text(board().display(target->now()));
  }
  std::string dotsAt(TimeUs ms) {
    runTo(ms);
    return dots(board().display(target->now()));
  }
  void tap(Key key, TimeUs atMs) {
    runTo(atMs);
    board().press(target->now(), key);
    runTo(atMs + 60);
    board().release(target->now(), key);
  }

  // The greeting's windows, second by second, then the calculator.
  void expectGreetingThenCalculator();

  std::unique_ptr<sim::Target> target;
};

// The greeting lasts ten shifts of a little over a second each (one pass of
// the main loop late at most), so a window is sure to show half a second
// after each whole second.
const std::vector<std::string> kGreeting = {"    ", "   h", "  he", " hel", "hell",
                                            "ello", "llo ", "lo  ", "o   ", "    "};

TEST_P(FirmwareOnBoardTest, ScrollsHelloOnceThenTheCalculatorTakesOver) {
  powerOn();
  expectGreetingThenCalculator();
}

// The millisecond counter wraps during the greeting: the scroll keeps its pace.
TEST_P(FirmwareOnBoardTest, ScrollsHelloAtItsPaceAcrossTheCounterWrap) {
  powerOn({false, 0xFFFFFFFFU - 3000U});
  expectGreetingThenCalculator();
}

void FirmwareOnBoardTest::expectGreetingThenCalculator() {
  for (size_t second = 0; second < kGreeting.size(); ++second) {
    EXPECT_EQ(shownAt(second * 1000 + 500), kGreeting[second]) << "at " << second << ".5 s";
  }
  EXPECT_EQ(shownAt(10000), "    ") << "the tenth shift comes after 10 s";
  // The calculator marks the selected mode, binary at position 0, with a point.
  EXPECT_EQ(dotsAt(10200), "*---");
  EXPECT_FALSE(target->halted()) << target->haltReason();
  EXPECT_EQ(board().glitchCount(), 0U);
}

TEST_P(FirmwareOnBoardTest, KeysDuringTheGreetingChangeNothing) {
  // Only one board runs at a time: first the untouched run, for comparison.
  powerOn();
  runTo(10600);
  const board::DisplayState untouched = board().display(target->now());
  target.reset();

  powerOn();
  const std::pair<Key, TimeUs> taps[] = {
      {Key::S0, 1000}, {Key::S5, 2500}, {Key::S12, 4600}, {Key::S15, 5500}};
  for (const auto& [key, atMs] : taps) tap(key, atMs);
  runTo(6000);
  board().press(target->now(), Key::S10);  // and a long press
  EXPECT_EQ(shownAt(8000), "lo  ");
  board().release(target->now(), Key::S10);
  runTo(10600);
  EXPECT_EQ(board().display(target->now()), untouched);
  EXPECT_TRUE(board().beeps().empty());
}

TEST_P(FirmwareOnBoardTest, TheCalculatorStartsInTheModeTheSelectorHasWhenTheGreetingEnds) {
  powerOn();
  runTo(3000);
  sim::setKnobPosition(board(), target->now(), Knob::RES2, 2);
  EXPECT_EQ(dotsAt(10200), "--*-");
  sim::setKnobPosition(board(), target->now(), Knob::RES2, 1);
  EXPECT_EQ(dotsAt(10300), "-*--");
}

TEST_P(FirmwareOnBoardTest, AKeyPressTravelsFromTheContactToDisplayAndBuzzer) {
  powerOn();
  sim::setKnobPosition(board(), 0, Knob::RES2, 1);  // decimal mode
  runTo(10500);
  ASSERT_EQ(dotsAt(10500), "-*--");
  const TimeUs pressed = target->now();
  tap(Key::S5, 10500);
  EXPECT_EQ(shownAt(10700), "00.05");  // the mode point stays on position 1
  ASSERT_EQ(board().beeps().size(), 1U);
  const board::Beep& beep = board().beeps()[0];
  EXPECT_NEAR(beep.hz, 1000000.0 / 2001, 0.01) << "the default active tone, 500 Hz";
  // 25 ms of debounce, one tick to the event, at most one loop pass to the screen.
  EXPECT_GE(beep.startUs, pressed + 25 * kMs);
  EXPECT_LE(beep.startUs, pressed + 33 * kMs);
  ASSERT_TRUE(beep.endUs.has_value());
  EXPECT_NEAR(static_cast<double>(*beep.endUs - beep.startUs), 100.0 * kMs, 2.0 * kMs);
}

TEST_P(FirmwareOnBoardTest, TheServiceTickRefreshesOneDigitEveryMillisecond) {
  powerOn();
  EdgeRecorder enable(Net::IC1_EN);
  board().addObserver(&enable);
  runTo(50);
  board().removeObserver(&enable);
  ASSERT_GE(enable.rises.size(), 40U);
  // The flash image runs its instructions in time, so the first tick, which
  // comes at once when the timer starts, may sit a little off the grid.
  for (size_t i = 1; i < enable.rises.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(enable.rises[i] - enable.rises[i - 1]), 1000.0, 50.0) << "refresh " << i;
  }
  EXPECT_EQ(enable.rises.back() - enable.rises[1], (enable.rises.size() - 2) * kMs) << "a steady 1 ms period";
}

TEST_P(FirmwareOnBoardTest, UnusedOutputsStayLowForTheWholeRun) {
  powerOn();
  runTo(200);
  sim::setKnobPosition(board(), target->now(), Knob::RES2, 1);
  tap(Key::S5, 10500);
  runTo(11000);
  for (Net net : {Net::IC1_C, Net::GREEN1, Net::GREEN2, Net::YELLOW1, Net::YELLOW2, Net::RED1, Net::RED2}) {
    EXPECT_EQ(board().outputLevel(net), board::Level::Low) << board::netName(net);
  }
  for (Net led : {Net::GREEN1, Net::GREEN2, Net::YELLOW1, Net::YELLOW2, Net::RED1, Net::RED2}) {
    EXPECT_FALSE(board().ledLit(led)) << board::netName(led);
  }
}

TEST_P(FirmwareOnBoardTest, WithoutTheCrystalTheFirmwareStopsDuringTheClockSetUp) {
  powerOn({true, 0});
  runTo(5001);
  EXPECT_FALSE(target->halted()) << "the crystal gets its full start-up time";
  runTo(5002);
  ASSERT_TRUE(target->halted());
  // The same words on both targets, dated when the processor entered the loop.
  EXPECT_THAT(target->haltReason(),
              ::testing::MatchesRegex("halted in Error_Handler with interrupts masked \\(spinning at "
                                      "0x[0-9a-f]{8}\\) \\(at t=5001\\.[0-9]{3} ms\\)"));
  EXPECT_EQ(shownAt(6000), "    ") << "the display was never driven";
  EXPECT_EQ(board().outputLevel(Net::IC1_EN), board::Level::Floating) << "no pin was configured";
  EXPECT_TRUE(board().beeps().empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, FirmwareOnBoardTest, ::testing::Values(Kind::Host, Kind::Image),
                         [](const auto& test) { return kindName(test.param); });

}  // namespace
