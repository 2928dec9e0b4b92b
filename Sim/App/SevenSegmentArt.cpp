/*
 * Turns each digit's segment bits into cells appended to three parallel text lines, coloured by
 * segment() or blanked when dark.
 */
#include "SevenSegmentArt.h"

namespace calcsim {
namespace {

constexpr const char* kLit = "\x1b[1;31m";
constexpr const char* kDark = "\x1b[90m";
constexpr const char* kReset = "\x1b[0m";

// Segment bits: 0 = a ... 6 = g, 7 = the point.
std::string segment(board::Segments digit, int bit, char glyph, bool ansi) {
  const bool lit = ((digit >> bit) & 1) != 0;
  if (!ansi) return std::string(1, lit ? glyph : ' ');
  return std::string(lit ? kLit : kDark) + glyph + kReset;
}

}  // namespace

// Each digit adds five visible columns to each line (1+1+3, 3+2, 4+1), which keeps the rows
// aligned. Bits 0x06 light segments 1 and 2: without ansi, a bar at the right of the lower two
// rows.
std::array<std::string, 3> drawDigits(const board::DisplayState& shown, bool ansi) {
  std::array<std::string, 3> lines;
  for (board::Segments digit : shown.digits) {
    lines[0] += " " + segment(digit, 0, '_', ansi) + "   ";
    lines[1] +=
        segment(digit, 5, '|', ansi) + segment(digit, 6, '_', ansi) + segment(digit, 1, '|', ansi) + "  ";
    lines[2] += segment(digit, 4, '|', ansi) + segment(digit, 3, '_', ansi) + segment(digit, 2, '|', ansi) +
                segment(digit, 7, '.', ansi) + " ";
  }
  return lines;
}

}  // namespace calcsim
