// What each key of the computer's keyboard does on the board, and what each
// board key means, in the calculator's current view. No terminal code here.
#pragma once

#include <array>
#include <string>

#include "BoardTypes.h"
#include "CalcView.h"

namespace live {

// A key typed on the computer's keyboard: a printable character, or one of
// the named keys below (outside the character range).
enum InputKey : int {
  kInputEnter = 0x1000,
  kInputBackspace,
  kInputLeft,
  kInputRight,
  kInputUp,
  kInputDown,
  kInputRedraw,
};

struct Command {
  enum class Type {
    None,      // nothing to do; `message` says why when it is not empty
    Press,     // press `key` briefly, or hold it past the long-press time
    TurnKnob,  // turn `knob` by `steps` positions
    ArmHold,   // the next key is held
    TogglePause,
    StepBack,  // the whole board back by kStepBackUs, while paused
    CycleSpeed,
    Redraw,
    Quit,
  };
  Type type = Type::None;
  board::Key key = board::Key::S0;
  bool hold = false;
  board::Knob knob = board::Knob::RES2;
  int steps = 0;
  std::string message;
};

// The command for a typed key in `view`; `holdArmed` is set after the hold
// prefix, so that the digit or letter that follows is held.
Command commandFor(int input, View view, bool holdArmed);

// Whether `input` acts on the board (a key or a knob). Such inputs are
// served one after another, each read in the view of its own moment, so that
// keys typed ahead after a turn of RES2 mean what they mean in the new mode.
bool isBoardInput(int input);

// The keyboard key that presses a board key briefly: "0".."9", "a".."f".
char keyboardKeyFor(board::Key key);

// What a board key does in `view`, in a few words ("digit 7", "+ hold");
// empty when it does nothing.
std::string keyMeaning(board::Key key, View view);

// The keypad as it sits on the board, top row first.
inline constexpr std::array<std::array<board::Key, 4>, 4> kKeypadLayout = {{
    {board::Key::S7, board::Key::S8, board::Key::S9, board::Key::S15},
    {board::Key::S4, board::Key::S5, board::Key::S6, board::Key::S14},
    {board::Key::S1, board::Key::S2, board::Key::S3, board::Key::S13},
    {board::Key::S10, board::Key::S0, board::Key::S11, board::Key::S12},
}};

// The name printed on a board key: "0".."9" for S0..S9, "S10".."S15".
std::string keyLegend(board::Key key);

// The keyboard keys that press `key` in `view`: its own key, then any
// operator, Enter or Backspace that stands for it there ("[7] [+]").
std::string keyboardKeysFor(board::Key key, View view);

// The help text for the keyboard, one line per entry of the result.
const char* helpLine(int line);
inline constexpr int kHelpLines = 2;

}  // namespace live
