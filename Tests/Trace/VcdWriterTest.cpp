// The pin trace read back as a waveform viewer reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "BoardPins.h"
#include "KnobPositions.h"
#include "TraceFiles.h"
#include "VcdDisplay.h"
#include "VcdWriter.h"

namespace {

using board::Board;
using board::DisplayState;
using board::Key;
using board::Knob;
using board::Net;
using board::Segments;
using board::TimeUs;

constexpr Segments kOne = 0x06, kTwo = 0x5B, kThree = 0x4F, kFour = 0x66;

// The process id keeps test processes that run side by side from writing the same file.
std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + name + "-" + std::to_string(::getpid()) + ".vcd";
}

class VcdWriterTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a broken test leaves no trace behind.
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_ = tempPath("vcd");
  Board board_{sim::kKnobsAtPowerUp};
};

TEST_F(VcdWriterTest, HeaderOpensInAViewerAndTheDisplayTrafficDecodesToTheDigitsShown) {
  DisplayState shown;
  shown.digits = {kOne, static_cast<Segments>(kTwo | board::kSegDot), kThree, kFour};
  {
    // The block ends the writer's life before the file is read back. The board outlives it and is
    // asked for its display afterwards, so the observer is removed first.
    trace::VcdWriter writer(path_, board_, 0);
    board_.addObserver(&writer);
    // Frames are loaded at 1000, 5000 and 9000 us, each with the same four digits.
    for (TimeUs frame = 0; frame < 3; ++frame)
      testsupport::BoardPins(board_).loadFrame(1000 + frame * 4000, shown);
    writer.finish(20000);
    board_.removeObserver(&writer);
  }
  // The board itself must show the digits 4 ms after the last frame; otherwise comparing the
  // decoded trace with them would say nothing about the writer.
  ASSERT_EQ(board_.display(13000), shown);

  const tracefiles::Vcd vcd = tracefiles::readVcd(path_);
  EXPECT_EQ(vcd.timescale, "1 ns");
  EXPECT_TRUE(vcd.balancedScopes);
  EXPECT_TRUE(vcd.timesAscending);
  ASSERT_NE(vcd.varNamed("IC2_DATA"), nullptr);
  EXPECT_EQ(vcd.varNamed("IC2_DATA")->scope, "board.display");
  EXPECT_EQ(vcd.varNamed("COL0")->scope, "board.keypad");
  // Each declared variable needs a starting value, or its level before the first change would be
  // unknown.
  EXPECT_EQ(vcd.initial.size(), vcd.vars.size());
  EXPECT_EQ(vcdtest::decodeDisplay(vcd), shown);

  // The eight clock pulses of a digit happen in one virtual microsecond;
  // each still has a time of its own, or a viewer would merge them.
  std::set<std::pair<std::uint64_t, std::string>> seen;
  // The insert reports false in .second when the same signal already has a change at that time.
  for (const auto& change : vcd.changes) {
    EXPECT_TRUE(seen.insert({change.time, change.name}).second) << change.name << " at " << change.time;
  }
  int clockEdges = 0;
  for (const auto& change : vcd.changes) {
    // Times are in nanoseconds, so dividing by 1000 picks 1000000 to 1000999, the microsecond of
    // the first load. Eight pulses with a rising and a falling edge each give 16.
    if (change.name == "IC2_CLK" && change.time / 1000 == 1000) ++clockEdges;
  }
  EXPECT_EQ(clockEdges, 16);
  EXPECT_EQ(vcd.endTime, 20'000'000U);  // the trace runs to its finish
}

TEST_F(VcdWriterTest, BuzzerPinCarriesTheToneAsASquareWave) {
  {
    trace::VcdWriter writer(path_, board_, 0);
    board_.addObserver(&writer);
    // A period of 2001 us has half periods of 1000.5 us, which whole microseconds could not
    // express.
    testsupport::setTone(board_, 10'000, 1'000'000.0 / 2001);  // 499.75 Hz
    testsupport::setTone(board_, 110'000, 0.0);
    testsupport::setTone(board_, 150'000, 1'000'000.0 / 4001);  // 249.94 Hz
    testsupport::setTone(board_, 200'000, 0.0);
    writer.finish(250'000);
  }
  const tracefiles::Vcd vcd = tracefiles::readVcd(path_);
  ASSERT_NE(vcd.varNamed("BUZZER_HZ"), nullptr);
  EXPECT_EQ(vcd.varNamed("BUZZER_HZ")->type, "real");

  struct Beep {
    std::uint64_t begin, end;
    double hz;
  };
  // The beep limits are the tone times above in nanoseconds: 10000 us becomes 10000000.
  for (const Beep& beep : {Beep{10'000'000, 110'000'000, 499.75}, Beep{150'000'000, 200'000'000, 249.94}}) {
    std::vector<std::uint64_t> edges;
    std::string after;
    for (const auto& change : vcd.changes) {
      if (change.name != "BUZZER") continue;
      // The end is left out of the edges because the pin may be forced low there, which would cut
      // the last half period short. The final level does include it.
      if (change.time >= beep.begin && change.time < beep.end) edges.push_back(change.time);
      if (change.time <= beep.end) after = change.value;
    }
    // Also guards front(), back() and the division by size() - 1 below.
    ASSERT_GT(edges.size(), 10U);
    EXPECT_EQ(edges.front(), beep.begin);  // the tone starts with a rising edge
    EXPECT_EQ(after, "0");                 // and leaves the pin low
    // N edges span N - 1 half periods. For the first beep the mean should be near 1000500 ns, and
    // 1e9 / 2001000 gives 499.75 Hz.
    const double halfPeriodNs =
        static_cast<double>(edges.back() - edges.front()) / static_cast<double>(edges.size() - 1);
    EXPECT_NEAR(1e9 / (2 * halfPeriodNs), beep.hz, beep.hz * 1e-3);
  }
  std::vector<std::string> tones;
  for (const auto& change : vcd.changes) {
    if (change.name == "BUZZER_HZ") tones.push_back(change.value);
  }
  // A real value is written with a leading r, and the frequencies carry ten significant digits.
  EXPECT_EQ(tones, (std::vector<std::string>{"r499.7501249", "r0", "r249.9375156", "r0"}));
}

TEST_F(VcdWriterTest, KeysAndKnobsAppearAsTheChipSeesThem) {
  {
    trace::VcdWriter writer(path_, board_, 0);
    board_.addObserver(&writer);
    // The press alone changes no column: COL1 falls only at 2000, when the row is driven, and
    // rises again once IC3_EN drops.
    board_.press(1000, Key::S5);  // row 1, column 1
    board_.driveNet(2000, Net::IC3_A, board::Level::High);
    board_.driveNet(2000, Net::IC3_EN, board::Level::High);
    board_.driveNet(3000, Net::IC3_EN, board::Level::Low);
    board_.press(4000, Key::S0);  // a direct key
    sim::setKnobPosition(board_, 5000, Knob::RES2, 2);
    writer.finish(6000);
  }
  const tracefiles::Vcd vcd = tracefiles::readVcd(path_);
  EXPECT_EQ(vcd.initialValue("COL1"), "1");              // the board's pull-up
  EXPECT_EQ(vcd.initialValue("BUT1"), "z");              // left to the chip's pull-up
  EXPECT_EQ(vcd.initialValue("RES2"), "b110111111111");  // 3583, position 0
  EXPECT_EQ(vcd.varNamed("RES2")->width, 12);

  std::vector<std::string> seen;
  for (const auto& change : vcd.changes) {
    if (change.name == "COL1" || change.name == "BUT1" || change.name == "RES2") {
      seen.push_back(std::to_string(change.time / 1000) + " " + change.name + "=" + change.value);
    }
  }
  // Position 2 reads 010111111111, which is 1535; the leading zero stays, so all 12 bits are
  // written.
  EXPECT_EQ(seen, (std::vector<std::string>{"2000 COL1=0", "3000 COL1=1", "4000 BUT1=0",
                                            "5000 RES2=b010111111111"}));
}

TEST(VcdWriterFile, ACreateFailureSaysWhichFileAndWhy) {
  Board board;
  try {
    trace::VcdWriter writer("/nonexistent-dir/trace.vcd", board, 0);
    // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent-dir/trace.vcd"), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
  }
}

}  // namespace
