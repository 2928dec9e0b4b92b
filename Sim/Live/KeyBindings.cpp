/*
 * Translates keyboard input into commands for the board and the program, and describes the board's
 * keys for display. commandFor is the centre: digits and letters map straight to keys, operators,
 * Enter and Backspace go through modeCommand because their key depends on the view, and the rest
 * become knob turns or program commands. isBoardInput and keyboardKeysFor call commandFor to learn
 * what an input does, so they follow its bindings by themselves. The texts in keyMeaning are
 * separate tables and have to be kept in step by hand.
 */
#include "KeyBindings.h"

#include <array>

namespace live {
namespace {

using board::Key;
using board::Knob;

Command press(Key key, bool hold) {
  Command command;
  command.type = Command::Type::Press;
  command.key = key;
  command.hold = hold;
  return command;
}

// Leaves the type at its default, so the command carries only a message saying why nothing
// happens.
Command refuse(std::string message) {
  Command command;
  command.message = std::move(message);
  return command;
}

Command turn(Knob knob, int steps) {
  Command command;
  command.type = Command::Type::TurnKnob;
  command.knob = knob;
  command.steps = steps;
  return command;
}

Command simple(Command::Type type) {
  Command command;
  command.type = type;
  return command;
}

// Relies on the numeric values of Key: S0 to S9 must be 0 to 9, as the inverse in keyboardKeyFor
// also assumes.
Key keyFromIndex(int index) {
  return static_cast<Key>(index);
}

// The board key of a hexadecimal digit a..f.
constexpr std::array<Key, 6> kLetterKeys = {Key::S15, Key::S14, Key::S13, Key::S12, Key::S11, Key::S10};

bool isMenu(View view) {
  return view == View::MenuList || view == View::MenuEditor;
}

// Enter and Backspace are codes of their own and need names; any other input passed here must be a
// printable character for the cast to make sense.
std::string symbolText(int input) {
  if (input == kInputEnter) return "Enter";
  if (input == kInputBackspace) return "Backspace";
  return std::string(1, static_cast<char>(input));
}

// Equals, clear and the operators: the key and press that mean them in `view`.
Command modeCommand(int input, View view) {
  const std::string what = symbolText(input);
  // These two views have no rows in the table below, so they are answered first with a message
  // that fits them better than a missing key.
  if (view == View::Starting) return refuse(what + " does nothing until the greeting ends");
  if (view == View::Halted) return refuse("the processor has stopped");

  struct Binding {
    int input;
    View view;
    Key key;
    bool hold;
  };
  // One row for each input and view. The same input can need another key or another press: '*'
  // holds S13 in decimal but S1 in hexadecimal, where a held S13 means '^'. Plus and minus also
  // swap keys between the menu list and its editor, since S14 is the next item in one and lowers
  // the value in the other. A pair without a row is refused, such as '&' in decimal.
  static const Binding kBindings[] = {
      {kInputEnter, View::Binary, Key::S12, false},
      {kInputBackspace, View::Binary, Key::S11, false},
      {'&', View::Binary, Key::S15, false},
      {'|', View::Binary, Key::S14, false},
      {'^', View::Binary, Key::S13, false},
      {kInputEnter, View::Decimal, Key::S12, false},
      {kInputBackspace, View::Decimal, Key::S11, false},
      {'+', View::Decimal, Key::S15, true},
      {'-', View::Decimal, Key::S14, true},
      {'*', View::Decimal, Key::S13, true},
      {'/', View::Decimal, Key::S10, true},
      {kInputEnter, View::Hexadecimal, Key::S12, true},
      {kInputBackspace, View::Hexadecimal, Key::S11, true},
      {'+', View::Hexadecimal, Key::S7, true},
      {'-', View::Hexadecimal, Key::S4, true},
      {'*', View::Hexadecimal, Key::S1, true},
      {'/', View::Hexadecimal, Key::S10, true},
      {'&', View::Hexadecimal, Key::S15, true},
      {'|', View::Hexadecimal, Key::S14, true},
      {'^', View::Hexadecimal, Key::S13, true},
      {kInputEnter, View::MenuList, Key::S13, false},
      {'+', View::MenuList, Key::S14, false},
      {'-', View::MenuList, Key::S15, false},
      {kInputEnter, View::MenuEditor, Key::S13, false},
      {'+', View::MenuEditor, Key::S15, false},
      {'-', View::MenuEditor, Key::S14, false},
  };
  for (const Binding& binding : kBindings) {
    if (binding.input == input && binding.view == view) return press(binding.key, binding.hold);
  }
  return refuse(what + " has no key in " +
                (isMenu(view) ? std::string("the menu") : std::string(viewName(view)) + " mode"));
}

}  // namespace

// Digits and letters ignore the view, so they press their key even where the firmware gives it no
// meaning. Lower case follows holdArmed, while upper case always holds: 'c' is index 2, so S13,
// and 'C' is the same key held. For operators holdArmed has no effect, because the table fixes the
// kind of press.
Command commandFor(int input, View view, bool holdArmed) {
  if (input >= '0' && input <= '9') return press(keyFromIndex(input - '0'), holdArmed);
  if (input >= 'a' && input <= 'f')
    return press(kLetterKeys[static_cast<std::size_t>(input - 'a')], holdArmed);
  if (input >= 'A' && input <= 'F') return press(kLetterKeys[static_cast<std::size_t>(input - 'A')], true);
  switch (input) {
    case '\n':
    case '\r':
    case '=':
    case kInputEnter:
      return modeCommand(kInputEnter, view);
    case kInputBackspace:
    // 127 and 8 are the ASCII codes DEL and BS; both are folded into one input so that the table
    // needs a single row per view.
    case 127:
    case 8:
      return modeCommand(kInputBackspace, view);
    case '+':
    case '-':
    case '*':
    case '/':
    case '&':
    case '|':
    case '^':
      return modeCommand(input, view);
    case kInputLeft:
    case kInputDown:
    case '[':
      return turn(Knob::RES2, -1);
    case kInputRight:
    case kInputUp:
    case ']':
      return turn(Knob::RES2, +1);
    case '{':
      return turn(Knob::RES1, -1);
    case '}':
      return turn(Knob::RES1, +1);
    case 'h':
      return simple(Command::Type::ArmHold);
    case ' ':
    case 'p':
      return simple(Command::Type::TogglePause);
    case '<':
      return simple(Command::Type::StepBack);
    case 's':
      return simple(Command::Type::CycleSpeed);
    case 'q':
      return simple(Command::Type::Quit);
    case kInputRedraw:
    case 12:  // Ctrl-L
      return simple(Command::Type::Redraw);
    default:
      break;
  }
  // Printable characters left over get a message naming them; other codes give an empty command
  // and stay silent.
  if (input > ' ' && input < 127)
    return refuse(std::string("key ") + static_cast<char>(input) + " does nothing");
  return {};
}

// Decimal is only a sample view. '+' already has a key there, whereas '&' is refused and counts
// through the hexadecimal lookup. A character such as 'z' is refused in each view tried, so the
// answer is false.
bool isBoardInput(int input) {
  const Command command = commandFor(input, View::Decimal, false);
  switch (command.type) {
    case Command::Type::Press:
    case Command::Type::TurnKnob:
      return true;
    case Command::Type::None:
      // A mode key, whatever mode refuses it.
      return commandFor(input, View::Hexadecimal, false).type == Command::Type::Press ||
             commandFor(input, View::Binary, false).type == Command::Type::Press;
    default:
      return false;
  }
}

char keyboardKeyFor(Key key) {
  const int index = static_cast<int>(key);
  if (index <= 9) return static_cast<char>('0' + index);
  // The letters run against the key numbers, S15 being 'a' and S10 'f', so the table is searched
  // rather than computed.
  for (std::size_t i = 0; i < kLetterKeys.size(); ++i) {
    if (kLetterKeys[i] == key) return static_cast<char>('a' + i);
  }
  return '?';
}

// The tables are indexed by the key's number and must agree with the bindings in modeCommand;
// changing one without the other makes the legend wrong.
std::string keyMeaning(Key key, View view) {
  const int index = static_cast<int>(key);
  const std::string digit(1, keyboardKeyFor(key));
  switch (view) {
    case View::Binary: {
      static const std::array<const char*, 16> kBinary = {
          "bit 0",    "bit 1",    "inactive", "inactive", "inactive", "inactive", "inactive", "inactive",
          "inactive", "inactive", "inactive", "clear",    "=",        "XOR",      "OR",       "AND"};
      return kBinary[static_cast<std::size_t>(index)];
    }
    case View::Decimal: {
      static const std::array<const char*, 6> kFunctions = {"/ (hold)", "clear",    "=",
                                                            "* (hold)", "- (hold)", "+ (hold)"};
      if (index <= 9) return "digit " + digit;
      // This table starts at S10, hence the offset: S13 is entry 3, "* (hold)".
      return kFunctions[static_cast<std::size_t>(index - 10)];
    }
    case View::Hexadecimal: {
      static const std::array<const char*, 16> kHeld = {"", "*", "",  "",      "-", "",    "",   "+",
                                                        "", "",  "/", "clear", "=", "XOR", "OR", "AND"};
      const std::string held = kHeld[static_cast<std::size_t>(index)];
      // A tap enters the digit and a hold gives the function, so S13 reads "c, hold XOR" and S2,
      // with no held function, just "2".
      return held.empty() ? digit : digit + ", hold " + held;
    }
    case View::MenuList:
      if (key == Key::S15) return "previous item";
      if (key == Key::S14) return "next item";
      if (key == Key::S13) return "open item";
      return "inactive";
    case View::MenuEditor:
      if (key == Key::S15) return "raise";
      if (key == Key::S14) return "lower";
      if (key == Key::S13) return "close";
      return "";
    case View::Starting:
    case View::Halted:
      break;
  }
  return "";
}

std::string keyLegend(Key key) {
  const int index = static_cast<int>(key);
  return index <= 9 ? std::string(1, static_cast<char>('0' + index)) : "S" + std::to_string(index);
}

// Starts with the key's own character and adds each alias that commandFor sends to the same key in
// this view. S13 gives "[c] [*]" in decimal and "[c] [^]" in hexadecimal. While starting or halted
// every alias is refused, so only the first label remains.
std::string keyboardKeysFor(Key key, View view) {
  std::string keys = std::string("[") + keyboardKeyFor(key) + "]";
  struct Alias {
    int input;
    const char* label;
  };
  static const Alias kAliases[] = {{kInputEnter, "Enter"},
                                   {kInputBackspace, "Bksp"},
                                   {'+', "+"},
                                   {'-', "-"},
                                   {'*', "*"},
                                   {'/', "/"},
                                   {'&', "&"},
                                   {'|', "|"},
                                   {'^', "^"}};
  for (const Alias& alias : kAliases) {
    const Command command = commandFor(alias.input, view, false);
    if (command.type == Command::Type::Press && command.key == key)
      keys += std::string(" [") + alias.label + "]";
  }
  return keys;
}

const char* helpLine(int line) {
  static const std::array<const char*, kHelpLines> kLines = {
      "0-9 a-f press  A-F or h+key hold  Enter =  Bksp clear  + - * / & | ^ operators",
      "<- -> [ ] turn RES2  { } turn RES1  space pause  < back 1 s  s speed  Ctrl-L redraw  q quit",
  };
  // A line number outside the table gives an empty string instead of reading past the array.
  return line >= 0 && line < kHelpLines ? kLines[static_cast<std::size_t>(line)] : "";
}

}  // namespace live
