// The keys as the chip reads them: the row decoder, the matrix on the
// column lines with their pull-ups, and the direct key lines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Board.h"
#include "BoardPins.h"

namespace {

using board::Board;
using board::Key;
using board::Level;
using board::Net;
using testsupport::BoardPins;

// Indexed by the matrix column number, so the order here must match the columns given in the
// MatrixKey list.
constexpr Net kColumns[4] = {Net::COL0, Net::COL1, Net::COL2, Net::COL3};

class BoardKeypad : public ::testing::Test {
 protected:
  // What the board presents on `net`.
  Level presented(Net net) const { return board.presentedLevel(net); }
  Level column(int c) const { return presented(kColumns[c]); }

  // Must stay ahead of `pins`, which is constructed from it: members are initialised in the order
  // they are declared.
  Board board;
  BoardPins pins{board};
};

// One key's place in the matrix: `row` is the decoder address that selects it and `column` an
// index into kColumns.
struct MatrixKey {
  Key key;
  int row;
  int column;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the key's name instead of
// the struct's bytes.
void PrintTo(const MatrixKey& value, std::ostream* os) {
  *os << board::keyName(value.key);
}

class BoardMatrixKey : public BoardKeypad, public ::testing::WithParamInterface<MatrixKey> {};

// Checks all 12 crossings for each key, so a key that also pulled a second column, or answered in
// a second row, would fail.
TEST_P(BoardMatrixKey, PullsItsColumnLowOnlyWhileItsRowIsSelected) {
  const MatrixKey k = GetParam();
  board.press(0, k.key);
  for (int row = 0; row < 3; ++row) {
    pins.selectRow(0, row);
    for (int c = 0; c < 4; ++c) {
      const Level expected = row == k.row && c == k.column ? Level::Low : Level::High;
      EXPECT_EQ(column(c), expected) << "row " << row << " column " << c;
    }
  }
  // The key is still held here, so High can only come from the decoder selecting no row.
  pins.selectRow(0, -1);
  EXPECT_EQ(column(k.column), Level::High) << "decoder disabled";
  board.release(0, k.key);
  pins.selectRow(0, k.row);
  EXPECT_EQ(column(k.column), Level::High) << "released";
}

INSTANTIATE_TEST_SUITE_P(Layout, BoardMatrixKey,
                         ::testing::Values(MatrixKey{Key::S7, 0, 0}, MatrixKey{Key::S8, 0, 1},
                                           MatrixKey{Key::S9, 0, 2}, MatrixKey{Key::S15, 0, 3},
                                           MatrixKey{Key::S4, 1, 0}, MatrixKey{Key::S5, 1, 1},
                                           MatrixKey{Key::S6, 1, 2}, MatrixKey{Key::S14, 1, 3},
                                           MatrixKey{Key::S1, 2, 0}, MatrixKey{Key::S2, 2, 1},
                                           MatrixKey{Key::S3, 2, 2}, MatrixKey{Key::S13, 2, 3}),
                         [](const auto& param) { return std::string(board::keyName(param.param.key)); });

// Unlike the columns, which read High when nothing pulls them, these lines are presented as
// Floating until their key is pressed.
TEST_F(BoardKeypad, DirectKeysReadLowWhilePressedAndFloatOtherwise) {
  const std::pair<Key, Net> direct[] = {
      {Key::S10, Net::BUT0}, {Key::S0, Net::BUT1}, {Key::S11, Net::BUT2}, {Key::S12, Net::BUT3}};
  for (const auto& [key, net] : direct) {
    EXPECT_EQ(presented(net), Level::Floating) << board::netName(net);
    board.press(10, key);
    EXPECT_EQ(presented(net), Level::Low) << board::netName(net);
    // Selecting a row while the direct key is held shows that the two groups of keys stay apart.
    pins.selectRow(10, 0);
    EXPECT_EQ(column(0), Level::High) << "a direct key touches no column";
    board.release(20, key);
    EXPECT_EQ(presented(net), Level::Floating) << board::netName(net);
  }
}

// Holds one key of each row, all in column 0, so whichever row an address selected by mistake,
// COL0 would go low.
TEST_F(BoardKeypad, RowAddressesThreeToSevenSelectNoRow) {
  for (Key key : {Key::S7, Key::S4, Key::S1}) board.press(0, key);
  for (int address = 3; address < 8; ++address) {
    pins.selectRow(0, address);
    EXPECT_EQ(column(0), Level::High) << "address " << address;
  }
}

// S8 and S15 share row 0, while S2 sits in row 2 under S8's column. COL1 is therefore low in both
// rows, each time through a different key, and COL3 goes back to High in row 2 because S15 is in
// row 0 only.
TEST_F(BoardKeypad, SeveralKeysAtOnce) {
  board.press(0, Key::S8);
  board.press(0, Key::S15);
  board.press(0, Key::S2);
  board.press(0, Key::S0);
  pins.selectRow(0, 0);
  EXPECT_EQ(column(0), Level::High);
  EXPECT_EQ(column(1), Level::Low);
  EXPECT_EQ(column(2), Level::High);
  EXPECT_EQ(column(3), Level::Low);
  pins.selectRow(0, 2);
  EXPECT_EQ(column(1), Level::Low);
  EXPECT_EQ(column(3), Level::High);
  EXPECT_EQ(presented(Net::BUT1), Level::Low);
  EXPECT_TRUE(board.isHeld(Key::S15));
  EXPECT_FALSE(board.isHeld(Key::S9));
}

TEST_F(BoardKeypad, ObserversSeeTheColumnsAsTheBoardPresentsThem) {
  struct Recorder : board::BoardObserver {
    void onNetLevel(board::TimeUs time, Net net, Level level) override { seen.push_back({time, net, level}); }
    struct Change {
      board::TimeUs time;
      Net net;
      Level level;
      bool operator==(const Change& o) const { return time == o.time && net == o.net && level == o.level; }
    };
    std::vector<Change> seen;
  } recorder;
  // The board is given the address of a local that ends before the fixture's board does, so the
  // recorder has to be taken off again within the test.
  board.addObserver(&recorder);

  board.press(5, Key::S5);  // row 1 not selected: nothing changes on the pins
  pins.selectRow(10, 1);
  board.release(30, Key::S5);
  board.press(40, Key::S0);
  board.removeObserver(&recorder);
  // Comes after the removal, so this change of BUT1 must not appear in the record.
  board.release(50, Key::S0);

  using C = Recorder::Change;
  // Address 1 is A high with B and C low. COL1 falls only after the enable, the last of the four
  // writes, since until then no row is selected. The press at 5 leaves no entry of its own.
  const std::vector<C> expected = {{10, Net::IC3_A, Level::High}, {10, Net::IC3_B, Level::Low},
                                   {10, Net::IC3_C, Level::Low},  {10, Net::IC3_EN, Level::High},
                                   {10, Net::COL1, Level::Low},   {30, Net::COL1, Level::High},
                                   {40, Net::BUT1, Level::Low}};
  EXPECT_EQ(recorder.seen, expected);
}

}  // namespace
