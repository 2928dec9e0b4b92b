// Character table of the seven-segment display, indexed by the character's
// byte value. Segment code: bit 7 = a, 6 = b, 5 = c, 4 = d, 3 = e, 2 = f,
// 1 = g, 0 = dp (always clear: the dots come from the dot memory alone).
// Every byte without a glyph is 0 and shows as a dark digit; text for the
// display is lower case.
#include "ZorDisplayDictionary.h"

#include <stddef.h>

constexpr uint8_t charToSegmDictionary[256] = {
    // 0x00 .. 0x2F: control characters and punctuation; only '-' (0x2D) lights, segment g.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0,  //
    // 0x30 .. 0x3F: '0' .. '9', then punctuation.
    0xFC, 0x60, 0xDA, 0xF2, 0x66, 0xB6, 0xBE, 0xE0, 0xFE, 0xF6, 0, 0, 0, 0, 0, 0,  //
    // 0x40 .. 0x5F: '@', upper-case letters and punctuation: all dark.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    // 0x60 .. 0x6F: '`', 'a' .. 'o' (no 'k', no 'm').
    0, 0xEE, 0x3E, 0x9C, 0x7A, 0x9E, 0x8E, 0xBE, 0x6E, 0x0C, 0x70, 0, 0x1C, 0, 0x2A, 0x3A,  //
    // 0x70 .. 0x7F: 'p' .. 'z' (no 'v', 'w', 'x'), then punctuation and DEL.
    0xCE, 0xE6, 0x0A, 0xB6, 0x1E, 0x7C, 0, 0, 0, 0x76, 0xDA, 0, 0, 0, 0, 0,  //
    // 0x80 .. 0xFF: dark.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
};

namespace {

constexpr size_t litEntries() {
  size_t count = 0;
  for (uint8_t code : charToSegmDictionary) count += code != 0 ? 1 : 0;
  return count;
}

constexpr bool noDotInAnyEntry() {
  for (uint8_t code : charToSegmDictionary) {
    if ((code & 0x01U) != 0) return false;
  }
  return true;
}

static_assert(sizeof(charToSegmDictionary) == 256, "one entry per byte value");
static_assert(litEntries() == 32, "32 glyphs: '-', the ten digits and 21 lower-case letters");
static_assert(noDotInAnyEntry(), "decimal points come from the dot memory only");
static_assert(charToSegmDictionary[static_cast<unsigned char>('-')] == 0x02, "minus is segment g");
static_assert(charToSegmDictionary[static_cast<unsigned char>('8')] == 0xFE, "8 lights a to g");
static_assert(charToSegmDictionary[static_cast<unsigned char>('z')] == 0xDA, "z shares the code of 2");

}  // namespace
