// Reads the live view's large seven-segment digits back from the screen.
#pragma once

#include <string>

#include "ScreenEmulator.h"

namespace testterm {

// Where the live view draws the digits on an 80-column screen.
inline constexpr int kDigitTop = 1;
inline constexpr int kDigitLeft = 18;
inline constexpr int kDigitPitch = 12;
inline constexpr int kDigitWidth = 8;

inline bool litCell(const ScreenEmulator& screen, int r, int c) {
  const char32_t ch = screen.at(r, c);
  return ch == U'\u2588' || ch == U'#' || ch == U'\u25cf' || ch == U'o';
}

// The segments drawn for the digit at `position`, in the board's bit order
// (a = bit 0 ... g = bit 6, the point = bit 7).
inline unsigned segmentsOnScreen(const ScreenEmulator& screen, int position) {
  const int r = kDigitTop;
  const int c = kDigitLeft + position * kDigitPitch;
  const int right = c + kDigitWidth - 1;
  const struct {
    int row, col;
  } probe[8] = {{r, c + 3}, {r + 1, right}, {r + 4, right}, {r + 6, c + 3},
                {r + 4, c}, {r + 1, c},     {r + 3, c + 3}, {r + 6, c + kDigitWidth + 1}};
  unsigned segments = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (litCell(screen, probe[bit].row, probe[bit].col)) segments |= 1U << bit;
  }
  return segments;
}

// The four digits as text: digits, '-', ' ' when dark, '?' otherwise; a '.'
// follows a digit whose point is lit.
inline std::string digitsOnScreen(const ScreenEmulator& screen) {
  static const unsigned kShapes[11] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x40};
  std::string text;
  for (int position = 0; position < 4; ++position) {
    const unsigned segments = segmentsOnScreen(screen, position);
    char c = (segments & 0x7F) == 0 ? ' ' : '?';
    for (int i = 0; i < 11; ++i) {
      if (kShapes[i] == (segments & 0x7F)) c = i < 10 ? static_cast<char>('0' + i) : '-';
    }
    text += c;
    if ((segments & 0x80) != 0) text += '.';
  }
  return text;
}

}  // namespace testterm
