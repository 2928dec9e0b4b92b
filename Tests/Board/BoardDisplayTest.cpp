// The display as the board decodes it from the digit decoder and the
// segment shift register pins.
#include <gtest/gtest.h>

#include "Board.h"
#include "BoardPins.h"

namespace {

using board::Board;
using board::DisplayState;
using board::Net;
using board::Segments;
using board::TimeUs;
using testsupport::BoardPins;

constexpr Segments a = 1, b = 2, c = 4, d = 8, e = 16, f = 32, g = 64, dp = 128;

class BoardDisplay : public ::testing::Test {
 protected:
  Board board;
  BoardPins pins{board};
};

TEST_F(BoardDisplay, DarkBeforeAnyDigitIsLit) {
  EXPECT_EQ(board.display(0), DisplayState{});
  pins.set(0, Net::IC1_EN, false);
  EXPECT_EQ(board.display(5000), DisplayState{});
}

// The raw sequence of one refresh: digit-select 0 (the rightmost digit)
// gets a "1" with its point. Bits go out point first, then g .. a, lit low.
TEST_F(BoardDisplay, DecodesBitOrderActiveLowAndDigitAddress) {
  const bool sent[8] = {false /*dp*/, true /*g*/,  true /*f*/,  true /*e*/,
                        true /*d*/,   false /*c*/, false /*b*/, true /*a*/};
  pins.set(0, Net::IC1_A, false);
  pins.set(0, Net::IC1_B, false);
  for (bool level : sent) {
    pins.set(0, Net::IC2_DATA, level);
    pins.set(0, Net::IC2_CLK, true);
    pins.set(0, Net::IC2_CLK, false);
  }
  EXPECT_EQ(board.display(0), DisplayState{}) << "nothing shows before the latch and the enable";
  pins.set(0, Net::IC2_UPDATE, true);
  pins.set(0, Net::IC2_UPDATE, false);
  pins.set(0, Net::IC1_EN, true);
  EXPECT_EQ(board.display(0), (DisplayState{{0, 0, 0, Segments(b | c | dp)}}));
}

TEST_F(BoardDisplay, PositionIsThreeMinusSelectNumber) {
  const DisplayState shown{{Segments(a | b), Segments(c | d), Segments(e | f | dp), Segments(g)}};
  const auto last = pins.loadFrame(1000, shown);
  EXPECT_EQ(board.display(last), shown);
  EXPECT_EQ(board.glitchCount(), 0U);
}

TEST_F(BoardDisplay, DigitStaysFor20MsAfterItsLastLighting) {
  pins.loadDigit(1000, 0, Segments(a | d));
  pins.set(2000, Net::IC1_EN, false);  // digit 0 goes dark at 2 ms
  EXPECT_EQ(board.display(21999).digits[3], Segments(a | d));
  EXPECT_EQ(board.display(22000).digits[3], 0);
}

TEST_F(BoardDisplay, RefreshedDigitsKeepShowingAndUnrefreshedOnesFade) {
  const DisplayState first{{a, b, c, d}};
  TimeUs t = 0;
  for (int frame = 0; frame < 10; ++frame) t = pins.loadFrame(t, first) + 1000;
  // From now on only digit-select 0 (position 3) is refreshed.
  for (int i = 0; i < 30; ++i, t += 1000) pins.loadDigit(t, 0, e);
  EXPECT_EQ(board.display(t), (DisplayState{{0, 0, 0, e}}));
}

TEST_F(BoardDisplay, ShowsTheSegmentsEachDigitWasLastLitWith) {
  pins.loadFrame(0, DisplayState{{a, a, a, a}});
  pins.loadDigit(4000, 2, Segments(b | g));  // position 1
  EXPECT_EQ(board.display(4000), (DisplayState{{a, Segments(b | g), a, a}}));
}

TEST_F(BoardDisplay, AddressesFourToSevenLightNothing) {
  pins.set(0, Net::IC1_C, true);
  pins.loadDigit(0, 0, Segments(a | b | c));     // address 4
  pins.loadDigit(1000, 3, Segments(a | b | c));  // address 7
  EXPECT_EQ(board.display(1000), DisplayState{});
}

TEST_F(BoardDisplay, OutputsChangeOnlyOnTheLatchRisingEdge) {
  pins.loadDigit(0, 1, Segments(f));
  pins.set(100, Net::IC1_EN, false);
  for (int i = 0; i < 8; ++i) {  // shift all-lit without latching
    pins.set(100, Net::IC2_DATA, false);
    pins.set(100, Net::IC2_CLK, true);
    pins.set(100, Net::IC2_CLK, false);
  }
  pins.set(100, Net::IC1_EN, true);
  EXPECT_EQ(board.display(100).digits[2], f);
  pins.set(200, Net::IC2_UPDATE, true);
  EXPECT_EQ(board.display(200).digits[2], 0xFF);
}

TEST_F(BoardDisplay, CountsChangesWhileTheDecoderIsEnabledAsGlitches) {
  pins.loadDigit(0, 0, a);
  ASSERT_EQ(board.glitchCount(), 0U);
  pins.set(100, Net::IC1_A, true);  // address 0 -> 1 while enabled
  EXPECT_EQ(board.glitchCount(), 1U);
  pins.set(200, Net::IC1_B, true);  // 1 -> 3
  EXPECT_EQ(board.glitchCount(), 2U);
  for (int i = 0; i < 8; ++i) {  // new data latched while enabled
    pins.set(300, Net::IC2_DATA, i % 2 == 0);
    pins.set(300, Net::IC2_CLK, true);
    pins.set(300, Net::IC2_CLK, false);
  }
  EXPECT_EQ(board.glitchCount(), 2U) << "shifting alone changes no output";
  pins.set(300, Net::IC2_UPDATE, true);
  EXPECT_EQ(board.glitchCount(), 3U);
  pins.set(400, Net::IC2_UPDATE, false);
  pins.set(400, Net::IC2_UPDATE, true);  // same value again: no change
  EXPECT_EQ(board.glitchCount(), 3U);
}

TEST_F(BoardDisplay, ReleasedEnableCountsAsLow) {
  pins.loadDigit(0, 0, a);
  board.driveNet(1000, Net::IC1_EN, board::Level::Floating);
  EXPECT_EQ(board.display(20999).digits[3], a);
  EXPECT_EQ(board.display(21000).digits[3], 0);
}

}  // namespace
