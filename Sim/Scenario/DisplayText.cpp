/*
 * Converts between display text and segment bits, in both directions through one character table.
 * Parsing looks up the segments of each character and merges a following '.' into the digit before
 * it; describing masks the dot out, searches the table for equal segments and writes the dot back
 * as '.'. The two are not exact inverses: characters with equal segments come back as the first of
 * them in the table, so a parsed "s" is described as "5".
 */
#include "DisplayText.h"

#include <array>

#include "Units.h"

namespace scenario {
namespace {

using board::Segments;

struct Shape {
  char c;
  std::string_view segments;  // lit segments by letter, a .. g
};

// The display's character table. The order decides how a shape is named
// when several characters share it: digits come before g, s and z.
constexpr std::array<Shape, 33> kShapes{{
    {' ', ""},       {'0', "abcdef"}, {'1', "bc"},    {'2', "abdeg"},   {'3', "abcdg"},  {'4', "bcfg"},
    {'5', "acdfg"},  {'6', "acdefg"}, {'7', "abc"},   {'8', "abcdefg"}, {'9', "abcdfg"}, {'-', "g"},
    {'a', "abcefg"}, {'b', "cdefg"},  {'c', "adef"},  {'d', "bcdeg"},   {'e', "adefg"},  {'f', "aefg"},
    {'g', "acdefg"}, {'h', "bcefg"},  {'i', "ef"},    {'j', "bcd"},     {'l', "def"},    {'n', "ceg"},
    {'o', "cdeg"},   {'p', "abefg"},  {'q', "abcfg"}, {'r', "eg"},      {'s', "acdfg"},  {'t', "defg"},
    {'u', "bcdef"},  {'y', "bcdfg"},  {'z', "abdeg"},
}};

// Letter a is bit 0 and g is bit 6, so "bc" gives 2 + 4 = 6. describeDisplay counts its bits in
// the same order when it spells out a shape.
constexpr Segments bitsOf(std::string_view letters) {
  unsigned bits = 0;
  for (char letter : letters) bits |= 1U << (letter - 'a');
  return static_cast<Segments>(bits);
}

std::string quoted(char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  // Without the unsigned cast a byte from 0x80 up could give a negative index where char is
  // signed. A newline comes out as "byte 0x0a".
  const auto byte = static_cast<unsigned char>(c);
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

}  // namespace

std::optional<Segments> shapeOf(char c) {
  for (const Shape& shape : kShapes) {
    if (shape.c == c) return bitsOf(shape.segments);
  }
  return std::nullopt;
}

std::variant<board::DisplayState, std::string> parseDisplayText(std::string_view text) {
  board::DisplayState state;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      // Past this check a character came before the '.', so digits is at least 1 and digits - 1
      // cannot wrap.
      if (i == 0 || text[i - 1] == '.') return "a '.' must follow the character of its digit";
      // Past the fourth digit the width check below refuses the text.
      if (digits <= state.digits.size()) state.digits[digits - 1] |= board::kSegDot;
      continue;
    }
    const auto shape = shapeOf(c);
    if (!shape) {
      return quoted(c) +
             " has no shape on the display (it shows 0-9, -, lower-case letters but k m v w x, and space)";
    }
    // Digits past the fourth are counted but not stored, so the width message can give the real
    // count.
    if (digits < state.digits.size()) state.digits[digits] = *shape;
    ++digits;
  }
  if (digits != state.digits.size()) {
    return "the text must be 4 digits wide, " + quoteInput(text) + " has " + std::to_string(digits);
  }
  return state;
}

std::string describeDisplay(const board::DisplayState& state) {
  std::string text;
  for (Segments digit : state.digits) {
    const auto segments = static_cast<Segments>(digit & ~board::kSegDot);
    bool named = false;
    for (const Shape& shape : kShapes) {
      if (bitsOf(shape.segments) == segments) {
        text += shape.c;
        named = true;
        break;
      }
    }
    if (!named) {
      text += '[';
      for (int bit = 0; bit < 7; ++bit) {
        if ((segments >> bit) & 1) text += static_cast<char>('a' + bit);
      }
      text += ']';
    }
    if (digit & board::kSegDot) text += '.';
  }
  return text;
}

}  // namespace scenario
