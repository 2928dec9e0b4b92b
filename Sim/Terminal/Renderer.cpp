#include "Renderer.h"

#include <curses.h>

#include <cstdio>
#include <vector>

#include "CursesScreen.h"
#include "KeyBindings.h"

namespace sim {
namespace {

using board::Key;

// Rows of the layout, from the top of the 80 x 24 area.
constexpr int kTitleRow = 0;
constexpr int kDigitRow = 1;
constexpr int kDigitHeight = 7;
constexpr int kMarkerRow = kDigitRow + kDigitHeight;
constexpr int kHaltRow = kMarkerRow + 1;
constexpr int kStatusRow = kHaltRow + 1;
constexpr int kKnobRow = kStatusRow + 1;
constexpr int kNoteRow = kKnobRow + 1;
constexpr int kKeypadRow = kNoteRow + 1;
constexpr int kMessageRow = kKeypadRow + 8;
constexpr int kHelpRow = kMessageRow + 1;

// Columns of the digits: each figure is 8 wide, its point 1 further right.
constexpr int kDigitWidth = 8;
constexpr int kDigitPitch = 12;
constexpr int kDigitLeft = (Renderer::kWidth - 4 * kDigitPitch) / 2 + 2;

constexpr int kBuzzerCol = 46;

constexpr int kCellWidth = 19;
constexpr int kCellPitch = 20;

// The keypad as it sits on the board.
constexpr Key kKeypad[4][4] = {
    {Key::S7, Key::S8, Key::S9, Key::S15},
    {Key::S4, Key::S5, Key::S6, Key::S14},
    {Key::S1, Key::S2, Key::S3, Key::S13},
    {Key::S10, Key::S0, Key::S11, Key::S12},
};

const char* const kMarkerNames[4] = {"bin", "dec", "hex", "menu"};

std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string seconds(board::TimeUs time) {
  return format("%.3f s", static_cast<double>(time) / 1e6);
}

std::string hertz(double hz) {
  return format("%.2f Hz", hz);
}

std::string keyLegend(Key key) {
  const int index = static_cast<int>(key);
  return index <= 9 ? std::string(1, static_cast<char>('0' + index)) : "S" + std::to_string(index);
}

// The keyboard keys that press `key` in `view`: its own key, then any
// operator, Enter or Backspace that stands for it there.
std::string keyboardKeys(Key key, View view) {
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

std::string modeDescription(const Frame& frame) {
  switch (frame.view) {
    case View::Starting:
      return "greeting: keys do nothing until it ends";
    case View::Binary:
    case View::Decimal:
    case View::Hexadecimal:
      return std::string(viewName(frame.view)) + " mode";
    case View::MenuList:
      return "menu: " + frame.menuItem + " = " + menuItemDescription(frame.menuItem);
    case View::MenuEditor:
      return "menu: editing " + frame.menuItem + ", " + menuItemStep(frame.menuItem);
    case View::Halted:
      return "halted: the processor has stopped";
  }
  return "";
}

}  // namespace

void Renderer::text(int row, int col, const std::string& content, int attributes, int width) {
  if (width == 0) return;
  attron(attributes);
  if (width < 0) {
    mvaddstr(top_ + row, left_ + col, content.c_str());
  } else {
    std::string padded = content.substr(0, static_cast<std::size_t>(width));
    padded.resize(static_cast<std::size_t>(width), ' ');
    mvaddstr(top_ + row, left_ + col, padded.c_str());
  }
  attroff(attributes);
}

void Renderer::draw(const Frame& frame) {
  if (invalidated_) {
    clearok(stdscr, TRUE);
    invalidated_ = false;
  }
  erase();
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < kHeight || cols < kWidth) {
    top_ = 0;
    left_ = 0;
    text(0, 0, "The live view needs a terminal of at least 80 x 24.");
    text(1, 0,
         "This one is " + std::to_string(cols) + " x " + std::to_string(rows) + ": enlarge it, or press q.");
    refresh();
    return;
  }
  top_ = 0;
  left_ = (cols - kWidth) / 2;
  drawTitle(frame);
  drawDigits(frame);
  drawStatus(frame);
  drawKnobs(frame);
  drawKeypad(frame);
  drawFooter(frame);
  refresh();
}

void Renderer::drawTitle(const Frame& frame) {
  const int titleColor = colors_ ? COLOR_PAIR(CursesScreen::kTitle) : A_REVERSE;
  std::string speed = speedName(frame.speed);
  if (!frame.paused && frame.measuredSpeed > 0.0)
    speed += format(frame.measuredSpeed < 100 ? " (%.2fx)" : " (%.0fx)", frame.measuredSpeed);
  std::string title = " Calculator board (" + frame.targetKind + ")   t " + seconds(frame.now) + "   " +
                      speed + "   " +
                      (!frame.haltReason.empty()     ? "HALTED"
                       : !frame.debuggerHold.empty() ? "DEBUGGER"
                       : frame.paused                ? "PAUSED"
                                                     : "running");
  text(kTitleRow, 0, title, titleColor | A_BOLD, kWidth);
}

void Renderer::drawDigits(const Frame& frame) {
  int litMarker = -1;
  for (int position = 0; position < 4; ++position) {
    const board::Segments segments = frame.display.digits[static_cast<std::size_t>(position)];
    const int col = kDigitLeft + position * kDigitPitch;
    drawDigit(kDigitRow, col, segments);
    if ((segments & board::kSegDot) != 0) litMarker = litMarker == -1 ? position : -2;
  }
  for (int position = 0; position < 4; ++position) {
    const std::string name = kMarkerNames[position];
    const int col = kDigitLeft + position * kDigitPitch + (kDigitWidth - static_cast<int>(name.size())) / 2;
    const bool lit = position == litMarker && frame.view != View::Starting;
    text(kMarkerRow, col, name,
         lit ? (A_BOLD | (colors_ ? COLOR_PAIR(CursesScreen::kLit) : A_REVERSE)) : A_DIM);
  }
}

void Renderer::drawDigit(int row, int col, board::Segments segments) {
  const std::string lit = unicode_ ? "\u2588" : "#";
  const std::string unlit = unicode_ && colors_ ? "\u2591" : " ";
  const int litAttributes = A_BOLD | (colors_ ? COLOR_PAIR(CursesScreen::kLit) : 0);
  const int unlitAttributes = colors_ ? COLOR_PAIR(CursesScreen::kUnlit) : 0;
  auto segment = [&](int bit, int r, int c, int length, bool horizontal) {
    const bool on = (segments & (1U << bit)) != 0;
    for (int i = 0; i < length; ++i) {
      text(row + r + (horizontal ? 0 : i), col + c + (horizontal ? i : 0), on ? lit : unlit,
           on ? litAttributes : unlitAttributes);
    }
  };
  segment(0, 0, 1, kDigitWidth - 2, true);   // a
  segment(1, 1, kDigitWidth - 1, 2, false);  // b
  segment(2, 4, kDigitWidth - 1, 2, false);  // c
  segment(3, 6, 1, kDigitWidth - 2, true);   // d
  segment(4, 4, 0, 2, false);                // e
  segment(5, 1, 0, 2, false);                // f
  segment(6, 3, 1, kDigitWidth - 2, true);   // g
  const bool dot = (segments & board::kSegDot) != 0;
  const std::string dotLit = unicode_ ? "\u25cf" : "o";
  text(row + 6, col + kDigitWidth + 1, dot ? dotLit : (unicode_ && colors_ ? "\u00b7" : " "),
       dot ? litAttributes : unlitAttributes);
}

void Renderer::drawStatus(const Frame& frame) {
  if (frame.view == View::Halted) {
    const int alarm = colors_ ? COLOR_PAIR(CursesScreen::kAlarm) | A_BOLD : A_REVERSE | A_BOLD;
    text(kHaltRow, 0, " HALTED: " + frame.haltReason, alarm, kWidth);
  } else if (!frame.debuggerHold.empty()) {
    const int accent = colors_ ? COLOR_PAIR(CursesScreen::kAccent) | A_BOLD : A_REVERSE;
    text(kHaltRow, 0, " " + frame.debuggerHold, accent, kWidth);
  }
  text(kStatusRow, 0, "Mode ", A_DIM);
  text(kStatusRow, 5, modeDescription(frame), A_BOLD, kBuzzerCol - 6);

  const int accent = colors_ ? COLOR_PAIR(CursesScreen::kAccent) | A_BOLD : A_BOLD;
  const int col = kBuzzerCol + 7;
  text(kStatusRow, kBuzzerCol, "Buzzer ", A_DIM);
  if (frame.toneHz > 0.0) {
    text(kStatusRow, col, std::string(unicode_ ? "\u266a " : "<)) ") + hertz(frame.toneHz),
         accent | A_REVERSE);
  } else if (frame.lastBeep) {
    const board::Beep& beep = *frame.lastBeep;
    std::string last = "off, last " + hertz(beep.hz);
    if (beep.endUs) last += format(" %.0f ms", static_cast<double>(*beep.endUs - beep.startUs) / 1e3);
    text(kStatusRow, col, last, 0, kWidth - col);
  } else {
    text(kStatusRow, col, "off");
  }
}

void Renderer::drawKnobs(const Frame& frame) {
  int col = 0;
  for (board::Knob knob : {board::Knob::RES2, board::Knob::RES1}) {
    const auto index = static_cast<std::size_t>(knob);
    text(kKnobRow, col, std::string(board::knobName(knob)) + " pos ", A_DIM);
    col += 9;
    for (int position = 0; position < board::knobPositionCount(knob); ++position) {
      const bool here = position == frame.knobPosition[index];
      const std::string label =
          here ? "[" + std::to_string(position) + "]" : " " + std::to_string(position) + " ";
      text(kKnobRow, col, label, here ? (A_BOLD | A_REVERSE) : A_DIM);
      col += 3;
    }
    char raw[32];
    std::snprintf(raw, sizeof raw, "  raw %4u", static_cast<unsigned>(frame.knobRaw[index]));
    text(kKnobRow, col, raw);
    col += 16;
  }
  text(kNoteRow, 0, frame.note, A_DIM, kWidth);
}

void Renderer::drawKeypad(const Frame& frame) {
  const int labelColor = colors_ ? COLOR_PAIR(CursesScreen::kLabel) : 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const Key key = kKeypad[row][column];
      const bool held = frame.held[static_cast<std::size_t>(key)];
      const int r = kKeypadRow + 2 * row;
      const int c = column * kCellPitch;
      const int heldAttributes = held ? A_REVERSE : 0;
      const std::string legend = keyLegend(key);
      const std::string keys = keyboardKeys(key, frame.view);
      std::string top = " " + legend;
      top.resize(static_cast<std::size_t>(kCellWidth) - keys.size() - 1, ' ');
      text(r, c, top + keys + " ", A_BOLD | heldAttributes, kCellWidth);
      text(r + 1, c, " " + keyMeaning(key, frame.view), labelColor | heldAttributes, kCellWidth);
    }
  }
}

void Renderer::drawFooter(const Frame& frame) {
  std::vector<std::string> notes;
  if (!frame.message.empty()) notes.push_back(frame.message);
  if (frame.holdArmed) notes.emplace_back("hold: the next key is held past the long-press time");
  if (frame.waitingKeys > 0) notes.push_back(std::to_string(frame.waitingKeys) + " key(s) waiting");
  if (frame.glitches > 0) notes.push_back("display glitches " + std::to_string(frame.glitches));
  std::string line;
  for (const std::string& note : notes) line += (line.empty() ? "" : " | ") + note;
  text(kMessageRow, 0, line, colors_ ? COLOR_PAIR(CursesScreen::kAccent) : A_BOLD, kWidth);
  for (int i = 0; i < kHelpLines; ++i) text(kHelpRow + i, 0, helpLine(i), A_DIM, kWidth);
}

}  // namespace sim
