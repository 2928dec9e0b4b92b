/*
 * Lays out one Frame as text on the curses standard screen, in an 80 x 24 area centred across the
 * terminal. draw() checks the size, fixes the offsets top_, left_ and shift_, and then calls the
 * drawing methods, which place nearly everything through text(). The offsets therefore have to be
 * set before any part is drawn. Nothing reaches the terminal until refresh() at the end, so a
 * half-drawn frame is not seen.
 */
#include "Renderer.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "CursesScreen.h"
#include "KeyBindings.h"
#include "KnobPositions.h"

namespace terminal {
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
// The keypad has four rows of two lines, hence 8: the keypad starts at row 13, the message is at
// row 21 and the help starts at row 22.
constexpr int kMessageRow = kKeypadRow + 8;
constexpr int kHelpRow = kMessageRow + 1;

// Columns of the digits: each figure is 8 wide, its point 1 further right.
constexpr int kDigitWidth = 8;
constexpr int kDigitPitch = 12;
// (80 - 48) / 2 + 2 = 18, so the figures start at columns 18, 30, 42 and 54, and the last point
// lands at 54 + 9 = 63.
constexpr int kDigitLeft = (Renderer::kWidth - 4 * kDigitPitch) / 2 + 2;

constexpr int kBuzzerCol = 46;

// Four cells of 19 with one blank column between them take 79 of the 80 columns.
constexpr int kCellWidth = 19;
constexpr int kCellPitch = 20;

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

}  // namespace

// Cuts one line at a time off the front of `rest` until what is left fits. The space at a break is
// dropped, and an empty text still gives one empty line, so the result is never empty.
std::vector<std::string> wrapText(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  if (width == 0) width = 1;
  std::string rest = text;
  while (rest.size() > width) {
    // The search starts at index `width` itself, so a word that exactly fills the line stays
    // whole: "ab cd" at width 2 finds the space at 2 and gives "ab" and "cd".
    std::size_t cut = rest.rfind(' ', width);
    std::size_t resume = cut + 1;
    // A space at index 0 would give an empty line, so it counts as no break at all and the line is
    // cut at full width.
    if (cut == std::string::npos || cut == 0) {
      cut = width;  // a word longer than the line
      resume = width;
    }
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, resume);
  }
  lines.push_back(rest);
  return lines;
}

// A negative width draws the content as it is, 0 draws nothing, and a positive one cuts or pads
// with blanks to exactly that many bytes. Since bytes are counted and not columns, the Unicode
// glyphs in this file are drawn without a width.
void Renderer::text(int row, int col, const std::string& content, int attributes, int width) {
  if (width == 0) return;
  // Only rows below the halt row move down for a long report; the title, digits and markers stay
  // where they are.
  const int y = top_ + row + (row > kHaltRow ? shift_ : 0);
  attron(attributes);
  if (width < 0) {
    mvaddstr(y, left_ + col, content.c_str());
  } else {
    std::string padded = content.substr(0, static_cast<std::size_t>(width));
    padded.resize(static_cast<std::size_t>(width), ' ');
    mvaddstr(y, left_ + col, padded.c_str());
  }
  attroff(attributes);
}

int Renderer::drawHalt(const Frame& frame, int cols) {
  std::string report = " HALTED";
  if (frame.haltedAt) report += " at t " + seconds(*frame.haltedAt);
  report += ": " + frame.haltReason;
  const int alarm = colors_ ? COLOR_PAIR(CursesScreen::kAlarm) | A_BOLD : A_REVERSE | A_BOLD;
  // One column is kept back because each line after the first gets a leading space below; the
  // first brings its own in " HALTED".
  const std::vector<std::string> lines = wrapText(report, static_cast<std::size_t>(std::max(cols - 1, 20)));
  attron(alarm);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = (i == 0 ? "" : " ") + lines[i];
    line.resize(static_cast<std::size_t>(std::max(cols, 1)), ' ');
    // Bypasses text(), since the report starts at the terminal's left edge and not at left_.
    mvaddstr(top_ + kHaltRow + static_cast<int>(i), 0, line.c_str());
  }
  attroff(alarm);
  return static_cast<int>(lines.size());
}

void Renderer::draw(const Frame& frame) {
  if (invalidated_) {
    // Makes the next refresh() repaint everything instead of sending only the differences from
    // what curses believes is on the screen.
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
  shift_ = 0;
  // The layout already has one row for the report, so only the extra ones shift the rest: a report
  // of three lines gives shift_ = 2. This must run before the other parts, which read shift_
  // through text().
  if (frame.view == live::View::Halted && !frame.haltReason.empty()) shift_ = drawHalt(frame, cols) - 1;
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
  std::string speed = live::speedName(frame.speed);
  if (!frame.paused && frame.measuredSpeed > 0.0)
    speed += format(frame.measuredSpeed < 100 ? " (%.2fx)" : " (%.0fx)", frame.measuredSpeed);
  // The first state that applies wins: a halt hides a debugger's hold, and that hides a pause.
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
    // -1 means no point so far and -2 more than one. With points at 1 and 3 the value goes from -1
    // to 1 to -2 and stays there, so a marker lights only when exactly one point is lit.
    if ((segments & board::kSegDot) != 0) litMarker = litMarker == -1 ? position : -2;
  }
  for (int position = 0; position < 4; ++position) {
    const std::string name = kMarkerNames[position];
    const int col = kDigitLeft + position * kDigitPitch + (kDigitWidth - static_cast<int>(name.size())) / 2;
    const bool lit = position == litMarker && frame.view != live::View::Starting;
    text(kMarkerRow, col, name,
         lit ? (A_BOLD | (colors_ ? COLOR_PAIR(CursesScreen::kLit) : A_REVERSE)) : A_DIM);
  }
}

// Draws a figure 8 columns wide and 7 rows high: horizontal segments fill columns 1 to 6 of rows
// 0, 3 and 6, vertical ones take two rows each at column 0 or 7. With bits 1 and 2 set, only the
// right side lights, which reads as a 1.
void Renderer::drawDigit(int row, int col, board::Segments segments) {
  const std::string lit = unicode_ ? "\u2588" : "#";
  // Unlit segments show as a shade only with both Unicode and colours; otherwise they are blank.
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
  // This shares the halt row with drawHalt(), so it is left out in the Halted view, where it would
  // overwrite the report.
  if (frame.view != live::View::Halted && !frame.debuggerHold.empty()) {
    const int accent = colors_ ? COLOR_PAIR(CursesScreen::kAccent) | A_BOLD : A_REVERSE;
    text(kHaltRow, 0, " " + frame.debuggerHold, accent, kWidth);
  }
  text(kStatusRow, 0, "Mode: ", A_DIM);
  // 46 - 7 = 39 columns from column 6 end at 44, which leaves one blank before the buzzer.
  text(kStatusRow, 6, live::describeView(frame.view, frame.menuItem), A_BOLD, kBuzzerCol - 7);

  const int accent = colors_ ? COLOR_PAIR(CursesScreen::kAccent) | A_BOLD : A_BOLD;
  const int col = kBuzzerCol + 7;
  text(kStatusRow, kBuzzerCol, "Buzzer ", A_DIM);
  if (frame.toneHz > 0.0) {
    text(kStatusRow, col, std::string(unicode_ ? "\u266a " : "<)) ") + hertz(frame.toneHz),
         accent | A_REVERSE);
  } else if (frame.lastBeep) {
    const board::Beep& beep = *frame.lastBeep;
    std::string last = "off, last " + hertz(beep.hz);
    // A beep without an end has no length yet, so only its pitch is shown.
    if (beep.endUs) last += format(" %.0f ms", static_cast<double>(*beep.endUs - beep.startUs) / 1e3);
    text(kStatusRow, col, last, 0, kWidth - col);
  } else {
    text(kStatusRow, col, "off");
  }
}

void Renderer::drawKnobs(const Frame& frame) {
  int col = 0;
  // RES2 is drawn first although RES1 comes first in the enum; the frame's arrays are therefore
  // indexed by the knob and not by the loop's order.
  for (board::Knob knob : {board::Knob::RES2, board::Knob::RES1}) {
    const auto index = static_cast<std::size_t>(knob);
    text(kKnobRow, col, std::string(board::knobName(knob)) + " pos ", A_DIM);
    col += 9;
    for (int position = 0; position < sim::knobPositionCount(knob); ++position) {
      const bool here = position == frame.knobPosition[index];
      const std::string label =
          here ? "[" + std::to_string(position) + "]" : " " + std::to_string(position) + " ";
      text(kKnobRow, col, label, here ? (A_BOLD | A_REVERSE) : A_DIM);
      col += 3;
    }
    char raw[32];
    std::snprintf(raw, sizeof raw, "  raw %4u", static_cast<unsigned>(frame.knobRaw[index]));
    text(kKnobRow, col, raw);
    // The reading takes 10 columns and the other 6 are the gap: RES2 uses 9 + 4 * 3 + 16 = 37, so
    // RES1 starts at column 37.
    col += 16;
  }
  text(kNoteRow, 0, frame.note, A_DIM, kWidth);
}

void Renderer::drawKeypad(const Frame& frame) {
  const int labelColor = colors_ ? COLOR_PAIR(CursesScreen::kLabel) : 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const Key key = live::kKeypadLayout[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      const bool held = frame.held[static_cast<std::size_t>(key)];
      const int r = kKeypadRow + 2 * row;
      const int c = column * kCellPitch;
      const int heldAttributes = held ? A_REVERSE : 0;
      const std::string legend = live::keyLegend(key);
      const std::string keys = live::keyboardKeysFor(key, frame.view);
      std::string top = " " + legend;
      // Pads the legend so that the keyboard keys end one blank before the cell's right edge: with
      // one key character, 17 + 1 + 1 = 19.
      top.resize(static_cast<std::size_t>(kCellWidth) - keys.size() - 1, ' ');
      text(r, c, top + keys + " ", A_BOLD | heldAttributes, kCellWidth);
      text(r + 1, c, " " + live::keyMeaning(key, frame.view), labelColor | heldAttributes, kCellWidth);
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
  // The line is cut at 80 columns, so the order above decides what survives; the message comes
  // first.
  for (const std::string& note : notes) line += (line.empty() ? "" : " | ") + note;
  text(kMessageRow, 0, line, colors_ ? COLOR_PAIR(CursesScreen::kAccent) : A_BOLD, kWidth);
  for (int i = 0; i < live::kHelpLines; ++i) text(kHelpRow + i, 0, live::helpLine(i), A_DIM, kWidth);
}

}  // namespace terminal
