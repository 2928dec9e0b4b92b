// The board's nets, knobs, buzzer and LEDs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Board.h"
#include "BoardPins.h"
#include "KnobPositions.h"

namespace {

using board::Beep;
using board::Board;
using board::Knob;
using board::Level;
using board::Net;

// The round trip also catches two nets with the same name: the lookup can return only one of them,
// so the other would fail.
TEST(BoardNames, EveryNetHasOneName) {
  for (int i = 0; i < board::kNetCount; ++i) {
    // The cast relies on the nets being numbered from 0 to kNetCount - 1 without gaps.
    const auto net = static_cast<Net>(i);
    EXPECT_FALSE(board::netName(net).empty());
    EXPECT_EQ(board::netByName(board::netName(net)), net);
  }
  EXPECT_FALSE(board::netByName("IC4_A").has_value());
}

// Lookups match the exact spelling, case included, and give an empty optional for an unknown name.
TEST(BoardNames, KeysAndKnobs) {
  EXPECT_EQ(board::keyName(board::Key::S15), "S15");
  EXPECT_EQ(board::keyByName("S7"), board::Key::S7);
  EXPECT_FALSE(board::keyByName("S16").has_value());
  EXPECT_FALSE(board::keyByName("s7").has_value());
  EXPECT_EQ(board::knobByName("RES2"), Knob::RES2);
  EXPECT_FALSE(board::knobByName("RES3").has_value());
}

// The 4096 readings are split evenly among a knob's positions, with position 0 at the top. RES2
// has bands of 1024: position 0 covers 3072 to 4095, whose middle, 3583.5, is rounded down to
// 3583. RES1 has bands of 2048, so its position 1 covers 0 to 2047 and gives 1023.
TEST(BoardKnobs, PositionsAreTheMiddlesOfTheirBands) {
  EXPECT_EQ(sim::knobPositionCount(Knob::RES1), 2);
  EXPECT_EQ(sim::knobPositionCount(Knob::RES2), 4);
  const std::uint16_t res2[] = {3583, 2559, 1535, 511};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(sim::knobPositionRaw(Knob::RES2, p), res2[p]);
  EXPECT_EQ(sim::knobPositionRaw(Knob::RES1, 0), 3071);
  EXPECT_EQ(sim::knobPositionRaw(Knob::RES1, 1), 1023);
  EXPECT_FALSE(sim::knobPositionRaw(Knob::RES1, 2).has_value());
  EXPECT_FALSE(sim::knobPositionRaw(Knob::RES2, -1).has_value());
}

TEST(BoardKnobs, ReadingsFollowTheWipers) {
  Board board{sim::kKnobsAtPowerUp};
  EXPECT_EQ(sim::knobReading(board, Knob::RES1), 3071) << "RES1 at position 0 at power-up";
  EXPECT_EQ(sim::knobReading(board, Knob::RES2), 3583) << "RES2 at position 0 at power-up";
  sim::setKnobPosition(board, 5, Knob::RES2, 3);
  sim::setKnobReading(board, 6, Knob::RES1, 4095);
  EXPECT_EQ(sim::knobReading(board, Knob::RES2), 511);
  EXPECT_EQ(sim::knobReading(board, Knob::RES1), 4095);
  EXPECT_THROW(sim::setKnobReading(board, 7, Knob::RES1, 4096), std::out_of_range);
  EXPECT_THROW(sim::setKnobPosition(board, 7, Knob::RES1, 2), std::out_of_range);
  // Neither of the refused calls has moved the wiper from its last accepted reading.
  EXPECT_EQ(sim::knobReading(board, Knob::RES1), 4095);
}

TEST(BoardKnobs, TheBoardKnowsVoltsBetweenZeroAndItsSupply) {
  Board board{sim::kKnobsAtPowerUp};
  board.setKnobVolts(1, Knob::RES1, 0.0);
  // Both ends of the range are accepted; the refusals below start just outside them.
  board.setKnobVolts(2, Knob::RES2, board::kSupplyVolts);
  EXPECT_EQ(board.knobVolts(Knob::RES1), 0.0);
  EXPECT_EQ(sim::knobReading(board, Knob::RES1), 0);
  EXPECT_EQ(sim::knobReading(board, Knob::RES2), 4095) << "the top of the range reads full scale";
  EXPECT_THROW(board.setKnobVolts(3, Knob::RES1, -0.01), std::out_of_range);
  EXPECT_THROW(board.setKnobVolts(3, Knob::RES1, board::kSupplyVolts + 0.01), std::out_of_range);
  // The constructor checks its volts as the setter does. The extra parentheses keep the
  // preprocessor from taking the comma inside the braces as the end of the macro's argument.
  EXPECT_THROW((Board{{1.0, 4.0}}), std::out_of_range);
  // Every reading's volts read back as that reading.
  for (std::uint16_t raw = 0; raw <= sim::kMaxKnobReading; ++raw)
    ASSERT_EQ(sim::knobReading(sim::knobVolts(raw)), raw);
}

// Keeps the reported tones and knob changes in the order they arrive, for comparison with a whole
// expected list.
struct ToneRecorder : board::BoardObserver {
  void onTone(board::TimeUs time, double hz) override { tones.emplace_back(time, hz); }
  void onKnob(board::TimeUs time, Knob knob, double volts) override {
    // Packs the knob and its reading into one number. Readings end at 4095, so they never run into
    // the knob's multiple of 10000.
    knobs.emplace_back(time, static_cast<int>(knob) * 10000 + sim::knobReading(volts));
  }
  std::vector<std::pair<board::TimeUs, double>> tones;
  std::vector<std::pair<board::TimeUs, int>> knobs;
};

TEST(BoardBuzzer, BeepsStartWithTheToneOrAChangeOfItsFrequency) {
  Board board{sim::kKnobsAtPowerUp};
  ToneRecorder recorder;
  board.addObserver(&recorder);
  testsupport::setTone(board, 1000, 499.75);
  testsupport::setTone(board, 1500, 499.75);  // unchanged: the same beep
  // A new frequency without a pause ends the running beep and starts the next at the same moment,
  // so 51000 is both an end and a start.
  testsupport::setTone(board, 51000, 249.94);
  testsupport::setTone(board, 151000, 0.0);
  // Silence after silence: no beep is added and no observer is called.
  testsupport::setTone(board, 200000, 0.0);
  testsupport::setTone(board, 300000, 999.0);

  const std::vector<Beep>& beeps = board.beeps();
  ASSERT_EQ(beeps.size(), 3U);
  EXPECT_EQ(beeps[0].startUs, 1000U);
  EXPECT_DOUBLE_EQ(beeps[0].hz, 499.75);
  EXPECT_EQ(beeps[0].endUs, 51000U);
  EXPECT_EQ(beeps[1].startUs, 51000U);
  EXPECT_EQ(beeps[1].endUs, 151000U);
  EXPECT_EQ(beeps[2].startUs, 300000U);
  EXPECT_FALSE(beeps[2].endUs.has_value()) << "still sounding";
  EXPECT_DOUBLE_EQ(board.toneHz(), 999.0);

  // Six calls give four reports, because the two that repeat the current tone are left out.
  const std::vector<std::pair<board::TimeUs, double>> tones = {
      {1000, 499.75}, {51000, 249.94}, {151000, 0.0}, {300000, 999.0}};
  EXPECT_EQ(recorder.tones, tones);
  EXPECT_THROW(board.driveNetToggling(300001, Net::BUZZER, -1.0), std::invalid_argument);
}

TEST(BoardBuzzer, SoundsWhileItsNetTogglesNotAtASteadyLevel) {
  Board board{sim::kKnobsAtPowerUp};
  board.driveNet(0, Net::BUZZER, Level::High);
  EXPECT_EQ(board.toneHz(), 0.0) << "a level is silence";
  // One period of the wave has two edges, so about 999 edges a second sound as about 499.5 Hz.
  board.driveNetToggling(1000, Net::BUZZER, 1'000'000.0 / 1001);  // edges a second: twice the tone
  EXPECT_DOUBLE_EQ(board.toneHz(), 500'000.0 / 1001);
  board.driveNetToggling(2000, Net::RED1, 1000.0);
  EXPECT_DOUBLE_EQ(board.toneHz(), 500'000.0 / 1001) << "another net's wave is not the buzzer's";
  // Any steady level ends the beep, low as well as high, and the time of this write becomes its
  // end.
  board.driveNet(3000, Net::BUZZER, Level::Low);
  EXPECT_EQ(board.toneHz(), 0.0);
  ASSERT_EQ(board.beeps().size(), 1U);
  EXPECT_EQ(board.beeps()[0].endUs, 3000U);
}

// Ten finished beeps and one still sounding make eleven; the argument is how many of the newest to
// keep.
TEST(BoardBuzzer, OldBeepsCanBeDroppedKeepingTheSoundingOne) {
  Board board{sim::kKnobsAtPowerUp};
  for (board::TimeUs t = 0; t < 10; ++t) {
    testsupport::setTone(board, t * 1000, 500.0);
    testsupport::setTone(board, t * 1000 + 100, 0.0);
  }
  testsupport::setTone(board, 20000, 250.0);
  board.dropOldBeeps(1);
  ASSERT_EQ(board.beeps().size(), 1U);
  EXPECT_EQ(board.beeps()[0].startUs, 20000U);
  // The beep has to be found again after the older ones in front of it are gone, or its end would
  // be lost.
  testsupport::setTone(board, 20100, 0.0);
  EXPECT_EQ(board.beeps()[0].endUs, 20100U) << "the kept beep still ends";
  // Asking to keep more than there are drops nothing.
  board.dropOldBeeps(5);
  EXPECT_EQ(board.beeps().size(), 1U);
}

TEST(BoardObservers, KnobChangesAreReportedOnce) {
  Board board{sim::kKnobsAtPowerUp};
  ToneRecorder recorder;
  board.addObserver(&recorder);
  sim::setKnobPosition(board, 10, Knob::RES2, 0);  // already there
  sim::setKnobPosition(board, 20, Knob::RES2, 1);
  sim::setKnobReading(board, 30, Knob::RES1, 100);
  // 12559 is RES2, numbered 1, at its position 1 reading of 2559; 100 is RES1, numbered 0. The
  // call at 10 leaves the wiper where it was and is not reported.
  const std::vector<std::pair<board::TimeUs, int>> knobs = {{20, 12559}, {30, 100}};
  EXPECT_EQ(recorder.knobs, knobs);
}

// An LED is lit by a driven high level only: a floating net, as before the first write, leaves it
// dark just as a low one does.
TEST(BoardLeds, LitWhileDrivenHigh) {
  Board board{sim::kKnobsAtPowerUp};
  testsupport::BoardPins pins(board);
  EXPECT_FALSE(board.ledLit(Net::RED1));
  EXPECT_EQ(board.outputLevel(Net::RED1), Level::Floating);
  pins.set(0, Net::RED1, false);
  EXPECT_FALSE(board.ledLit(Net::RED1));
  pins.set(1, Net::RED1, true);
  EXPECT_TRUE(board.ledLit(Net::RED1));
  // This net is high too, so the false below comes from the kind of net and not from its level.
  pins.set(1, Net::IC1_EN, true);
  EXPECT_FALSE(board.ledLit(Net::IC1_EN)) << "not an LED";
  board.driveNet(2, Net::RED1, Level::Floating);
  EXPECT_FALSE(board.ledLit(Net::RED1));
  EXPECT_EQ(board.outputLevel(Net::RED1), Level::Floating);
}

}  // namespace
