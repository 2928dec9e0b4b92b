// The operator functions of the three modes, with their limits.
#include <gtest/gtest.h>

#include "CalcScreen.h"

namespace {

// One row of an operator table. Both operands and the result share the mode's number type, so the
// rows are held in the same width and sign as the function's values.
template <typename Op, typename Number>
struct OperatorCase {
  Op op;
  Number n1;
  Number n2;
  Number result;
};

TEST(BinaryOperator, CombinesBitsAndPassesTheRightOperandWithoutOperator) {
  // Without an operator the left operand is ignored and the right one returned, which is what an
  // equals with nothing pending relies on.
  const OperatorCase<CalcBinOperator, uint8_t> cases[] = {
      {CALCBIN_AND, 0b1100, 0b1010, 0b1000},   {CALCBIN_OR, 0b1100, 0b1010, 0b1110},
      {CALCBIN_XOR, 0b1100, 0b1010, 0b0110},   {CALCBIN_NONE, 0b1100, 0b1010, 0b1010},
      {CALCBIN_XOR, 0b11111, 0b1111, 0b10000},  // bits above the four shown take part
      {CALCBIN_AND, 0xFF, 0xF0, 0xF0},
  };
  for (const auto& c : cases) {
    // The operands are uint8_t, which a stream would print as characters; int() makes the failure
    // message readable.
    EXPECT_EQ(executeBinOperator(c.op, c.n1, c.n2), c.result)
        << int(c.op) << " " << int(c.n1) << " " << int(c.n2);
  }
}

TEST(DecimalOperator, ClampsToFourDigitsDividesTowardZeroAndGivesZeroForDivisionByZero) {
  // The product must be formed in more than 16 bits before it is limited: 200 * 200 is 40000,
  // which would wrap to -25536 in an int16_t and end at -9999 instead of 9999. 99 * 101 is exactly
  // 9999 and passes unlimited. INT16_MIN / -1 gives 32768, which is then limited.
  const OperatorCase<CalcDecOperator, int16_t> cases[] = {
      {CALCDEC_PLUS, 2, 3, 5},
      {CALCDEC_PLUS, 9999, 1, 9999},
      {CALCDEC_MINUS, 0, 9999, -9999},
      {CALCDEC_MINUS, -9999, 1, -9999},
      {CALCDEC_MULTIPLY, 200, 200, 9999},
      {CALCDEC_MULTIPLY, -200, 200, -9999},
      {CALCDEC_MULTIPLY, 9999, 9999, 9999},  // far beyond 16 bits
      {CALCDEC_MULTIPLY, -9999, 9999, -9999},
      {CALCDEC_MULTIPLY, 99, 101, 9999},
      {CALCDEC_MULTIPLY, 99, -101, -9999},
      {CALCDEC_DIVIDE, 7, 2, 3},
      {CALCDEC_DIVIDE, -7, 2, -3},
      {CALCDEC_DIVIDE, 7, -2, -3},
      {CALCDEC_DIVIDE, 5, 0, 0},
      {CALCDEC_DIVIDE, -9999, 0, 0},
      {CALCDEC_DIVIDE, 0, 0, 0},
      {CALCDEC_DIVIDE, INT16_MIN, -1, 9999},  // no overflow trap
      {CALCDEC_NONE, 5, 3, 3},
      {CALCDEC_NONE, 5, -9999, -9999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(executeDecOperator(c.op, c.n1, c.n2), c.result) << int(c.op) << " " << c.n1 << " " << c.n2;
  }
}

TEST(HexOperator, WrapsModulo65536AndGivesZeroForDivisionByZero) {
  // Only the low 16 bits are kept: 0x1234 * 0x10 is 0x12340 and leaves 0x2340, and 0xFFFF squared
  // is 0xFFFE0001 and leaves 1. Division must treat 0xFFFF as 65535; read as -1, half of it would
  // be 0.
  const OperatorCase<CalcHexOperator, uint16_t> cases[] = {
      {CALCHEX_PLUS, 0x1, 0x2, 0x3},
      {CALCHEX_PLUS, 0xFFFF, 0x1, 0x0},
      {CALCHEX_MINUS, 0x0, 0x1, 0xFFFF},
      {CALCHEX_MINUS, 0x5, 0x3, 0x2},
      {CALCHEX_MULTIPLY, 0x100, 0x100, 0x0},
      {CALCHEX_MULTIPLY, 0xFFFF, 0xFFFF, 0x1},  // the product does not fit a signed int
      {CALCHEX_MULTIPLY, 0x1234, 0x10, 0x2340},
      {CALCHEX_DIVIDE, 0x7, 0x2, 0x3},
      {CALCHEX_DIVIDE, 0xFFFF, 0x2, 0x7FFF},  // unsigned
      {CALCHEX_DIVIDE, 0x5, 0x0, 0x0},
      {CALCHEX_AND, 0xF0, 0x3C, 0x30},
      {CALCHEX_OR, 0xF0, 0x0F, 0xFF},
      {CALCHEX_XOR, 0xFF, 0x0F, 0xF0},
      {CALCHEX_NONE, 0x1234, 0xABCD, 0xABCD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(executeHexOperator(c.op, c.n1, c.n2), c.result) << int(c.op) << " " << c.n1 << " " << c.n2;
  }
}

}  // namespace
