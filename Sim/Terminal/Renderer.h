// Draws one frame of the live view: the four digits as large seven-segment
// figures with their points, the knobs, the keypad with what each key means
// now, the buzzer, virtual time and speed, and the keyboard help.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "BoardTypes.h"
#include "CalcView.h"
#include "Pacer.h"

namespace sim {

// Everything a frame shows, gathered from the target and the live view.
struct Frame {
  std::string targetKind;
  std::string note;
  board::TimeUs now = 0;
  Speed speed = Speed::RealTime;
  double measuredSpeed = 0.0;
  bool paused = false;
  board::DisplayState display;
  View view = View::Starting;
  std::string menuItem;
  std::array<std::uint16_t, 2> knobRaw{};
  std::array<int, 2> knobPosition{};
  double toneHz = 0.0;
  std::optional<board::Beep> lastBeep;
  std::array<bool, board::kKeyCount> held{};
  bool holdArmed = false;
  std::size_t waitingKeys = 0;
  std::string haltReason;
  std::string debuggerHold;  // the debugger holds the processor: where
  std::string message;
  std::uint64_t glitches = 0;
};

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

  bool unicode_;
  bool colors_;
  bool invalidated_ = true;
  int top_ = 0;
  int left_ = 0;
};

}  // namespace sim
