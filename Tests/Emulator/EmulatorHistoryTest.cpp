// Going back on the flash image: stops do not change what the chip does, a
// snapshot restored and run forward gives the same machine bit for bit, the
// person's inputs come again at their times, and the history keeps to its
// size.
#include <gtest/gtest.h>

#include "EmulatorTestImages.h"

namespace {

const std::string kFirmware = CALC_FIRMWARE_ELF;
constexpr board::TimeUs kMs = 1000;

// Where two machine states first differ, for a failure's message.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return "byte " + std::to_string(i) + " of " + std::to_string(a.size());
  return "none";
}

sim::TargetOptions withHistory(std::size_t bytes = 64U << 20) {
  sim::TargetOptions options;
  options.historyBytes = bytes;
  return options;
}

TEST(EmulatorHistory, StopsOnTheWayDoNotChangeTheMachine) {
  REQUIRE_IMAGE(kFirmware);
  emu::ImageTarget straight(sim::TargetOptions{}, kFirmware);
  straight.runUntil(1200 * kMs);

  // The same run cut into odd slices, with single steps in the middle of
  // blocks and a breakpoint met on the way.
  emu::ImageTarget stopped(sim::TargetOptions{}, kFirmware);
  for (board::TimeUs t = 997; t < 700 * kMs; t += 997) stopped.runUntil(t);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(stopped.debugRun(stopped.now() + kMs, true));
  const auto tick = stopped.symbolAddress("TIM1_TRG_COM_TIM11_IRQHandler");
  ASSERT_TRUE(tick);
  ASSERT_TRUE(stopped.setBreakpoint(*tick, true));
  const auto hit = stopped.debugRun(stopped.now() + 10 * kMs, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->reason, gdb::Stop::Reason::Breakpoint);
  stopped.clearBreakpointsAndWatchpoints();
  stopped.runUntil(1200 * kMs);

  EXPECT_EQ(stopped.position(), straight.position());
  EXPECT_TRUE(stopped.machineState() == straight.machineState())
      << firstDifference(stopped.machineState(), straight.machineState());
}

TEST(EmulatorHistory, ARestoredSnapshotRunsToTheSameMachineBitForBit) {
  REQUIRE_IMAGE(kFirmware);
  emu::ImageTarget once(sim::TargetOptions{}, kFirmware);
  once.runUntil(900 * kMs);
  const std::vector<std::uint8_t> at900 = once.machineState();
  const std::uint64_t position900 = once.position();
  once.runUntil(1500 * kMs);
  const std::vector<std::uint8_t> at1500 = once.machineState();

  emu::ImageTarget again(withHistory(), kFirmware);
  again.runUntil(1500 * kMs);
  ASSERT_TRUE(again.machineState() == at1500) << firstDifference(again.machineState(), at1500);
  // Back to a place between two snapshots, then forward by time: the
  // machine is the one that ran there once, and so on to the furthest place.
  for (const std::uint64_t back : {1U, 777U, 250'000U}) {
    ASSERT_TRUE(again.goTo(position900 - back));
    EXPECT_EQ(again.position(), position900 - back);
    again.runUntil(900 * kMs);
    EXPECT_EQ(again.position(), position900);
    EXPECT_TRUE(again.machineState() == at900)
        << back << " instructions back " << firstDifference(again.machineState(), at900);
  }
  again.runUntil(1500 * kMs);
  EXPECT_TRUE(again.machineState() == at1500);
  // The very start of the history.
  EXPECT_TRUE(again.goTo(0));
  EXPECT_EQ(again.now(), 0U);
  again.runUntil(1500 * kMs);
  EXPECT_TRUE(again.machineState() == at1500);
}

TEST(EmulatorHistory, InputsComeAgainAtTheirTimesAfterAStepBack) {
  REQUIRE_IMAGE(kFirmware);
  std::uint64_t beforeThePress = 0;
  const auto drive = [&beforeThePress](emu::ImageTarget& target) {
    target.runUntil(1050 * kMs);
    beforeThePress = target.position();
    target.runUntil(1100 * kMs);
    target.board().press(target.now(), board::Key::S1);
    target.runUntil(1180 * kMs);
    target.board().release(target.now(), board::Key::S1);
    target.runUntil(1400 * kMs);
  };
  emu::ImageTarget once(sim::TargetOptions{}, kFirmware);
  drive(once);
  emu::ImageTarget again(withHistory(), kFirmware);
  drive(again);
  ASSERT_TRUE(again.machineState() == once.machineState());
  const board::DisplayState shown = again.board().display(again.now());

  ASSERT_TRUE(again.goTo(beforeThePress));
  EXPECT_LT(again.now(), 1100 * kMs);
  EXPECT_FALSE(again.board().isHeld(board::Key::S1));
  again.runUntil(1150 * kMs);
  EXPECT_TRUE(again.board().isHeld(board::Key::S1));
  again.runUntil(1400 * kMs);
  EXPECT_FALSE(again.board().isHeld(board::Key::S1));
  EXPECT_EQ(again.board().display(again.now()), shown);
  EXPECT_TRUE(again.machineState() == once.machineState());
}

TEST(EmulatorHistory, KeepsToItsSizeDroppingTheOldestFirst) {
  REQUIRE_IMAGE(kFirmware);
  emu::ImageTarget target(withHistory(1U << 20), kFirmware);
  target.runUntil(3000 * kMs);
  const auto figures = target.historyFigures();
  ASSERT_TRUE(figures);
  EXPECT_LE(figures->bytes, 1U << 20);
  EXPECT_GT(figures->snapshots, 1U);
  EXPECT_GT(figures->startUs, 0U);
  EXPECT_LE(figures->startUs, 3000 * kMs - 100 * kMs * (figures->snapshots - 1));
  // Before its start the history has nothing: the oldest place is given.
  EXPECT_FALSE(target.goTo(0));
  EXPECT_EQ(target.now(), figures->startUs);
  // Without a history nothing is kept, and nothing goes back.
  emu::ImageTarget plain(sim::TargetOptions{}, kFirmware);
  EXPECT_FALSE(plain.historyFigures());
  EXPECT_FALSE(plain.stepBack(kMs));
}

}  // namespace
namespace {

// Back one place at a time from places all over the history.
TEST(EmulatorHistory, StepsBackOnePlaceAtATime) {
  REQUIRE_IMAGE(kFirmware);
  emu::ImageTarget t(withHistory(), kFirmware);
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> marks;
  for (board::TimeUs ms = 50; ms <= 4000; ms += 173) {
    t.runUntil(ms * kMs);
    marks.emplace_back(t.position(), t.machineState());
  }
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    ASSERT_TRUE(t.goTo(it->first - 3)) << it->first;
    ASSERT_EQ(t.position(), it->first - 3);
    const auto r = t.reverseStep();
    ASSERT_EQ(r.reason, gdb::Stop::Reason::Step);
    ASSERT_EQ(t.position(), it->first - 4);
  }
}
}  // namespace

namespace {

// A live view's step back: the board as it was a second before, and what
// the person did after that moment forgotten.
TEST(EmulatorHistory, StepsTheBoardBackASecondForgettingLaterKeys) {
  REQUIRE_IMAGE(kFirmware);
  emu::ImageTarget plain(sim::TargetOptions{}, kFirmware);
  plain.runUntil(2000 * kMs);
  const std::vector<std::uint8_t> at2000 = plain.machineState();
  plain.runUntil(3000 * kMs);
  const std::vector<std::uint8_t> at3000 = plain.machineState();

  emu::ImageTarget target(withHistory(), kFirmware);
  target.runUntil(2500 * kMs);
  target.board().press(target.now(), board::Key::S3);
  target.runUntil(3000 * kMs);
  ASSERT_TRUE(target.stepBack(1000 * kMs));
  EXPECT_EQ(target.now(), 2000 * kMs);
  EXPECT_FALSE(target.board().isHeld(board::Key::S3));
  EXPECT_TRUE(target.machineState() == at2000) << firstDifference(target.machineState(), at2000);
  // On from there without the key: the run that never had it.
  target.runUntil(3000 * kMs);
  EXPECT_TRUE(target.machineState() == at3000) << firstDifference(target.machineState(), at3000);
  // Never before the history's start.
  ASSERT_TRUE(target.stepBack(5000 * kMs));
  EXPECT_EQ(target.now(), 0U);
}

}  // namespace
