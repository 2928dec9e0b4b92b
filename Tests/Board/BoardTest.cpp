// The board's pin map, knobs, buzzer and LEDs.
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
using board::PinId;
using board::Port;

TEST(BoardPinMap, EveryNetHasOnePinAndName) {
  for (int i = 0; i < board::kNetCount; ++i) {
    const auto net = static_cast<Net>(i);
    const PinId pin = board::pinOf(net);
    ASSERT_EQ(board::netAt(pin), net) << board::netName(net);
    EXPECT_EQ(board::netByName(board::netName(net)), net);
  }
}

TEST(BoardPinMap, WiringOfTheDriversPins) {
  const std::pair<Net, PinId> wiring[] = {
      {Net::IC2_DATA, {Port::B, 15}}, {Net::IC2_CLK, {Port::B, 13}}, {Net::IC2_UPDATE, {Port::B, 14}},
      {Net::IC1_A, {Port::C, 6}},     {Net::IC1_B, {Port::C, 5}},    {Net::IC1_C, {Port::A, 12}},
      {Net::IC1_EN, {Port::A, 11}},   {Net::IC3_A, {Port::B, 12}},   {Net::IC3_B, {Port::B, 2}},
      {Net::IC3_C, {Port::B, 1}},     {Net::IC3_EN, {Port::C, 4}},   {Net::COL0, {Port::A, 10}},
      {Net::COL1, {Port::B, 3}},      {Net::COL2, {Port::B, 5}},     {Net::COL3, {Port::B, 4}},
      {Net::BUT0, {Port::B, 10}},     {Net::BUT1, {Port::C, 1}},     {Net::BUT2, {Port::C, 0}},
      {Net::BUT3, {Port::C, 3}},      {Net::BUZZER, {Port::A, 8}},   {Net::RES1, {Port::A, 0}},
      {Net::RES2, {Port::A, 1}},      {Net::B1, {Port::C, 13}}};
  for (const auto& [net, pin] : wiring) EXPECT_TRUE(board::pinOf(net) == pin) << board::netName(net);
  EXPECT_FALSE(board::netAt({Port::A, 13}).has_value()) << "debug pin";
  EXPECT_FALSE(board::netAt({Port::H, 0}).has_value());
  EXPECT_FALSE(board::netByName("IC4_A").has_value());
}

TEST(BoardNames, KeysAndKnobs) {
  EXPECT_EQ(board::keyName(board::Key::S15), "S15");
  EXPECT_EQ(board::keyByName("S7"), board::Key::S7);
  EXPECT_FALSE(board::keyByName("S16").has_value());
  EXPECT_FALSE(board::keyByName("s7").has_value());
  EXPECT_EQ(board::knobByName("RES2"), Knob::RES2);
  EXPECT_FALSE(board::knobByName("RES3").has_value());
}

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
  EXPECT_EQ(board.knobRaw(Knob::RES1), 3071) << "RES1 at position 0 at power-up";
  EXPECT_EQ(board.knobRaw(Knob::RES2), 3583) << "RES2 at position 0 at power-up";
  sim::setKnobPosition(board, 5, Knob::RES2, 3);
  board.setKnobRaw(6, Knob::RES1, 4095);
  EXPECT_EQ(board.knobRaw(Knob::RES2), 511);
  EXPECT_EQ(board.knobRaw(Knob::RES1), 4095);
  EXPECT_THROW(board.setKnobRaw(7, Knob::RES1, 4096), std::out_of_range);
  EXPECT_THROW(sim::setKnobPosition(board, 7, Knob::RES1, 2), std::out_of_range);
  EXPECT_EQ(board.knobRaw(Knob::RES1), 4095);
}

struct ToneRecorder : board::BoardObserver {
  void onTone(board::TimeUs time, double hz) override { tones.emplace_back(time, hz); }
  void onKnob(board::TimeUs time, Knob knob, std::uint16_t raw) override {
    knobs.emplace_back(time, static_cast<int>(knob) * 10000 + raw);
  }
  std::vector<std::pair<board::TimeUs, double>> tones;
  std::vector<std::pair<board::TimeUs, int>> knobs;
};

TEST(BoardBuzzer, BeepsStartWithTheToneOrAChangeOfItsFrequency) {
  Board board{sim::kKnobsAtPowerUp};
  ToneRecorder recorder;
  board.addObserver(&recorder);
  board.setTone(1000, 499.75);
  board.setTone(1500, 499.75);  // unchanged: the same beep
  board.setTone(51000, 249.94);
  board.setTone(151000, 0.0);
  board.setTone(200000, 0.0);
  board.setTone(300000, 999.0);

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

  const std::vector<std::pair<board::TimeUs, double>> tones = {
      {1000, 499.75}, {51000, 249.94}, {151000, 0.0}, {300000, 999.0}};
  EXPECT_EQ(recorder.tones, tones);
  EXPECT_THROW(board.setTone(300001, -1.0), std::invalid_argument);
}

TEST(BoardBuzzer, OldBeepsCanBeDroppedKeepingTheSoundingOne) {
  Board board{sim::kKnobsAtPowerUp};
  for (board::TimeUs t = 0; t < 10; ++t) {
    board.setTone(t * 1000, 500.0);
    board.setTone(t * 1000 + 100, 0.0);
  }
  board.setTone(20000, 250.0);
  board.dropOldBeeps(1);
  ASSERT_EQ(board.beeps().size(), 1U);
  EXPECT_EQ(board.beeps()[0].startUs, 20000U);
  board.setTone(20100, 0.0);
  EXPECT_EQ(board.beeps()[0].endUs, 20100U) << "the kept beep still ends";
  board.dropOldBeeps(5);
  EXPECT_EQ(board.beeps().size(), 1U);
}

TEST(BoardObservers, KnobChangesAreReportedOnce) {
  Board board{sim::kKnobsAtPowerUp};
  ToneRecorder recorder;
  board.addObserver(&recorder);
  sim::setKnobPosition(board, 10, Knob::RES2, 0);  // already there
  sim::setKnobPosition(board, 20, Knob::RES2, 1);
  board.setKnobRaw(30, Knob::RES1, 100);
  const std::vector<std::pair<board::TimeUs, int>> knobs = {{20, 12559}, {30, 100}};
  EXPECT_EQ(recorder.knobs, knobs);
}

TEST(BoardLeds, LitWhileDrivenHigh) {
  Board board{sim::kKnobsAtPowerUp};
  testsupport::BoardPins pins(board);
  EXPECT_FALSE(board.ledLit(Net::RED1));
  EXPECT_EQ(board.outputLevel(Net::RED1), Level::Floating);
  pins.set(0, Net::RED1, false);
  EXPECT_FALSE(board.ledLit(Net::RED1));
  pins.set(1, Net::RED1, true);
  EXPECT_TRUE(board.ledLit(Net::RED1));
  pins.set(1, Net::IC1_EN, true);
  EXPECT_FALSE(board.ledLit(Net::IC1_EN)) << "not an LED";
  board.releaseOutput(2, board::pinOf(Net::RED1));
  EXPECT_FALSE(board.ledLit(Net::RED1));
  EXPECT_EQ(board.outputLevel(Net::RED1), Level::Floating);
}

}  // namespace
