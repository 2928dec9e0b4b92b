/*
 * Answers what level the keys put on a line, from the held keys and the row that the decoder
 * selects. setDecoderInput and setHeld only change stored state. level works out its answer from
 * that state on every call, so a caller must ask again after a key or the row changes.
 */
#include "KeypadModel.h"

namespace board {
namespace {

// Matrix rows 0..2 by column, and the direct keys on BUT0..BUT3.
constexpr Key kMatrix[3][4] = {
    {Key::S7, Key::S8, Key::S9, Key::S15},
    {Key::S4, Key::S5, Key::S6, Key::S14},
    {Key::S1, Key::S2, Key::S3, Key::S13},
};
constexpr Key kDirect[4] = {Key::S10, Key::S0, Key::S11, Key::S12};

int columnOf(Net net) {
  switch (net) {
    case Net::COL0:
      return 0;
    case Net::COL1:
      return 1;
    case Net::COL2:
      return 2;
    case Net::COL3:
      return 3;
    default:
      return -1;
  }
}

int directLineOf(Net net) {
  switch (net) {
    case Net::BUT0:
      return 0;
    case Net::BUT1:
      return 1;
    case Net::BUT2:
      return 2;
    case Net::BUT3:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

bool KeypadModel::setDecoderInput(Net net, bool high) {
  // Taken before the switch, to be compared with the row afterwards: while the decoder stays
  // disabled, address changes leave the row at kNoRow and the result is false.
  const int before = selectedRow();
  auto setBit = [&](int index) {
    const auto mask = static_cast<std::uint8_t>(1U << index);
    address_ = static_cast<std::uint8_t>(high ? (address_ | mask) : (address_ & ~mask));
  };
  switch (net) {
    case Net::IC3_A:
      setBit(0);
      break;
    case Net::IC3_B:
      setBit(1);
      break;
    case Net::IC3_C:
      setBit(2);
      break;
    case Net::IC3_EN:
      enabled_ = high;
      break;
    default:
      return false;
  }
  return selectedRow() != before;
}

void KeypadModel::setHeld(Key key, bool held) {
  held_ = static_cast<std::uint16_t>(held ? (held_ | bit(key)) : (held_ & ~bit(key)));
}

Level KeypadModel::level(Net net) const {
  if (const int column = columnOf(net); column >= 0) {
    const int row = selectedRow();
    // With address 1 and the decoder enabled, holding S5 pulls COL1 low, as kMatrix[1][1] is S5.
    return row != kNoRow && isHeld(kMatrix[row][column]) ? Level::Low : Level::High;
  }
  if (const int line = directLineOf(net); line >= 0) {
    return isHeld(kDirect[line]) ? Level::Low : Level::Floating;
  }
  return Level::Floating;
}

}  // namespace board
