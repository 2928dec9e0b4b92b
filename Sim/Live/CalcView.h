// What the calculator is doing, as a person reads it off the display: the
// lit marker dot says where the selector stands (digit 0 binary, 1 decimal,
// 2 hexadecimal, 3 the menu), and in the menu a list name or a value says
// whether the list or an editor is open.
#pragma once

#include <cstdint>
#include <string>

#include "BoardTypes.h"

namespace live {

enum class View {
  Starting,  // before the greeting ends: no marker dot yet, keys do nothing
  Binary,
  Decimal,
  Hexadecimal,
  MenuList,    // a list name shows: "dura", "fre1" or "fre2"
  MenuEditor,  // the value of the item last shown in the list
  Halted,      // the processor has stopped
};

const char* viewName(View view);

// The character a digit's segments spell, as the display's character set
// draws it: '0'-'9', the letters it has, '-', ' ' for a dark digit, '?' for
// any other pattern. The decimal point is ignored. Letters that share a
// pattern with a digit (g, s, z) read as the digit.
char segmentsToChar(board::Segments segments);

// The four digits as text, without the decimal points.
std::string displayText(const board::DisplayState& display);

// The mode or menu state in a few words ("hexadecimal mode", "menu: dura =
// beep length"), for a status line.
std::string describeView(View view, const std::string& menuItem);

// The position band a raw knob reading falls in: the position whose middle
// is nearest.
int knobPosition(board::Knob knob, std::uint16_t raw);

// Follows the display from frame to frame. While the marker moves (no dot
// or two dots for a moment) the last clear reading stands.
class ViewTracker {
 public:
  void update(const board::DisplayState& display, bool halted);
  View view() const { return view_; }
  // The menu item last shown in the list ("dura", "fre1", "fre2"); empty
  // before the menu was seen.
  const std::string& menuItem() const { return menuItem_; }

 private:
  View view_ = View::Starting;
  std::string menuItem_;
};

}  // namespace live
