// Draws one frame of the live view: the four digits as large seven-segment
// figures with their points, the knobs, the keypad with what each key means
// now, the buzzer, virtual time and speed, and the keyboard help.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BoardTypes.h"
#include "CalcView.h"
#include "Pacer.h"

namespace terminal {

// Everything a frame shows, gathered from the target and the live view.
struct Frame {
  std::string targetKind;
  std::string note;
  board::TimeUs now = 0;
  live::Speed speed = live::Speed::RealTime;
  double measuredSpeed = 0.0;
  bool paused = false;
  board::DisplayState display;
  live::View view = live::View::Starting;
  std::string menuItem;
  std::array<std::uint16_t, 2> knobRaw{};
  std::array<int, 2> knobPosition{};
  double toneHz = 0.0;
  std::optional<board::Beep> lastBeep;
  std::array<bool, board::kKeyCount> held{};
  bool holdArmed = false;
  std::size_t waitingKeys = 0;
  std::string haltReason;
  std::optional<board::TimeUs> haltedAt;
  std::string debuggerHold;  // the debugger holds the processor: where
  std::string message;
  std::uint64_t glitches = 0;
};

// `text` in lines of at most `width` characters, broken at spaces where it
// can be, inside words where it must; nothing is left out.
std::vector<std::string> wrapText(const std::string& text, std::size_t width);

class Renderer {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 24;

  Renderer(bool unicode, bool colors) : unicode_(unicode), colors_(colors) {}

  // Draws the frame on the terminal (which must be in full-screen mode).
  void draw(const Frame& frame);
  // Repaints the whole terminal at the next draw.
  void invalidate() { invalidated_ = true; }

 private:
  void drawTitle(const Frame& frame);
  void drawDigits(const Frame& frame);
  void drawDigit(int row, int col, board::Segments segments);
  void drawStatus(const Frame& frame);
  void drawKnobs(const Frame& frame);
  void drawKeypad(const Frame& frame);
  void drawFooter(const Frame& frame);
  void text(int row, int col, const std::string& content, int attributes = 0, int width = -1);
  // Draws the halt's report over the terminal's whole width; returns the
  // number of rows it takes.
  int drawHalt(const Frame& frame, int cols);

  bool unicode_;
  bool colors_;
  bool invalidated_ = true;
  int top_ = 0;
  int left_ = 0;
  int shift_ = 0;  // rows the layout below the halt report moves down, for a long report
};

}  // namespace terminal
