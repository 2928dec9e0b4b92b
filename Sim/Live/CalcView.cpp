/*
 * Turns segment patterns into characters and follows display frames to tell what the calculator is
 * showing. ViewTracker::update counts the lit dots: a single dot picks the view by its digit, and
 * on the last digit the text from displayText separates the menu list from an editor. The tracker
 * keeps its last reading between frames, and describeView puts such a view and menu item into
 * words. knobPosition stands apart and maps a raw reading to a position.
 */
#include "CalcView.h"
#include "KnobPositions.h"

#include <cstdlib>

namespace live {
namespace {

// Segment mask from segment letters, in the board's bit order (a = bit 0).
constexpr board::Segments segs(const char* letters) {
  // Letters must be lower case, since the distance from 'a' is the shift count: "bc" sets bits 1
  // and 2, which gives 6.
  board::Segments mask = 0;
  for (const char* c = letters; *c != '\0'; ++c)
    mask = static_cast<board::Segments>(mask | (1U << (*c - 'a')));
  return mask;
}

struct Glyph {
  board::Segments segments;
  char character;
};

// The display's character set; digits come first so that g, s and z read as
// the digits they look like.
constexpr Glyph kGlyphs[] = {
    {0, ' '},
    {segs("abcdef"), '0'},
    {segs("bc"), '1'},
    {segs("abdeg"), '2'},
    {segs("abcdg"), '3'},
    {segs("bcfg"), '4'},
    {segs("acdfg"), '5'},
    {segs("acdefg"), '6'},
    {segs("abc"), '7'},
    {segs("abcdefg"), '8'},
    {segs("abcdfg"), '9'},
    {segs("g"), '-'},
    {segs("abcefg"), 'a'},
    {segs("cdefg"), 'b'},
    {segs("adef"), 'c'},
    {segs("bcdeg"), 'd'},
    {segs("adefg"), 'e'},
    {segs("aefg"), 'f'},
    {segs("bcefg"), 'h'},
    {segs("ef"), 'i'},
    {segs("bcd"), 'j'},
    {segs("def"), 'l'},
    {segs("ceg"), 'n'},
    {segs("cdeg"), 'o'},
    {segs("abefg"), 'p'},
    {segs("abcfg"), 'q'},
    {segs("eg"), 'r'},
    {segs("defg"), 't'},
    {segs("bcdef"), 'u'},
    {segs("bcdfg"), 'y'},
};

bool isMenuName(const std::string& text) {
  return text == "dura" || text == "fre1" || text == "fre2";
}

}  // namespace

const char* viewName(View view) {
  switch (view) {
    case View::Starting:
      return "starting";
    case View::Binary:
      return "binary";
    case View::Decimal:
      return "decimal";
    case View::Hexadecimal:
      return "hexadecimal";
    case View::MenuList:
      return "menu";
    case View::MenuEditor:
      return "menu editor";
    case View::Halted:
      return "halted";
  }
  return "?";
}

char segmentsToChar(board::Segments segments) {
  // The table holds shapes without the dot, so a digit with its marker lit matches only once the
  // dot is masked off.
  const auto shape = static_cast<board::Segments>(segments & ~board::kSegDot);
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.segments == shape) return glyph.character;
  }
  return '?';
}

std::string displayText(const board::DisplayState& display) {
  std::string text;
  for (board::Segments digit : display.digits) text += segmentsToChar(digit);
  return text;
}

void ViewTracker::update(const board::DisplayState& display, bool halted) {
  // A halt wins over whatever the display still shows; menuItem_ keeps its value.
  if (halted) {
    view_ = View::Halted;
    return;
  }
  int dots = 0;
  int position = -1;
  for (int i = 0; i < 4; ++i) {
    if ((display.digits[static_cast<std::size_t>(i)] & board::kSegDot) != 0) {
      ++dots;
      position = i;
    }
  }
  // Without exactly one dot view_ stays as it is, so Starting lasts until the first frame with a
  // single marker.
  if (dots != 1) return;
  switch (position) {
    case 0:
      view_ = View::Binary;
      break;
    case 1:
      view_ = View::Decimal;
      break;
    case 2:
      view_ = View::Hexadecimal;
      break;
    default: {
      // The name is stored only while the list shows it. In the editor the digits no longer spell
      // it, so menuItem_ must carry it over.
      const std::string text = displayText(display);
      if (isMenuName(text)) {
        view_ = View::MenuList;
        menuItem_ = text;
      } else {
        view_ = View::MenuEditor;
      }
      break;
    }
  }
}

namespace {

std::string menuItemDescription(const std::string& item) {
  if (item == "dura") return "beep length";
  if (item == "fre1") return "active key tone";
  if (item == "fre2") return "inactive key tone";
  return "";
}

std::string menuItemStep(const std::string& item) {
  if (item == "dura") return "steps of 25 ms";
  if (item == "fre1") return "steps of 100 Hz";
  if (item == "fre2") return "steps of 50 Hz";
  return "";
}

}  // namespace

std::string describeView(View view, const std::string& menuItem) {
  switch (view) {
    case View::Starting:
      return "greeting: keys do nothing until it ends";
    case View::Binary:
    case View::Decimal:
    case View::Hexadecimal:
      return viewName(view);
    case View::MenuList:
      return "menu, " + menuItem + " = " + menuItemDescription(menuItem);
    case View::MenuEditor:
      return "menu, editing " + menuItem + ", " + menuItemStep(menuItem);
    case View::Halted:
      return "halted (the processor has stopped)";
  }
  return "";
}

int knobPosition(board::Knob knob, std::uint16_t raw) {
  int best = 0;
  // 65536 is above any difference between two 16-bit readings, so the first position that has a
  // middle is always taken.
  int bestDistance = 1 << 16;
  for (int position = 0; position < sim::knobPositionCount(knob); ++position) {
    const auto middle = sim::knobPositionRaw(knob, position);
    if (!middle) continue;
    const int distance = std::abs(static_cast<int>(*middle) - static_cast<int>(raw));
    // Strictly nearer, so a tie keeps the lower position: with neighbouring middles at 1000 and
    // 2000, a raw 1500 gives the one at 1000.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = position;
    }
  }
  return best;
}

}  // namespace live
