// The terminal view's keyboard input: any sequence of typed keys (printable,
// control and named keys, and codes no keyboard sends) read in the view that
// the display frames in the input lead to. Every command is one the view can
// carry out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CalcView.h"
#include "KeyBindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  live::ViewTracker tracker;
  bool holdArmed = false;
  std::size_t i = 0;
  while (i + 2 <= size) {
    const std::uint8_t kind = data[i++];
    if ((kind & 0xC0) == 0xC0 && i + 4 <= size) {
      // A display frame: four digits' segments.
      board::DisplayState display;
      for (auto& digit : display.digits) digit = static_cast<board::Segments>(data[i++]);
      tracker.update(display, (kind & 1) != 0);
      continue;
    }
    // A typed key: a character, or a named key when the high bit is set.
    const int input = (kind & 0x80) ? live::kInputEnter + (data[i++] % 16) - 4
                                    : static_cast<int>(data[i++]) | ((kind & 0x3F) << 8);
    const live::Command command = live::commandFor(input, tracker.view(), holdArmed);
    (void)live::isBoardInput(input);
    holdArmed = command.type == live::Command::Type::ArmHold;
    if (command.type == live::Command::Type::Press) {
      if (static_cast<int>(command.key) < 0 || static_cast<int>(command.key) > 15) std::abort();
      (void)live::keyMeaning(command.key, tracker.view());
      (void)live::keyboardKeyFor(command.key);
    }
    if (command.type == live::Command::Type::TurnKnob && (command.steps < -3 || command.steps > 3))
      std::abort();
  }
  (void)live::viewName(tracker.view());
  return 0;
}
