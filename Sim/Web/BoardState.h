// One picture of the board for the page: what the display, knobs, keys and
// buzzer show, and the run's pace, taken on the board's thread and sent to
// every tab as JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "BoardTypes.h"
#include "CalcView.h"
#include "Pacer.h"

namespace web {

struct KeyState {
  board::Key key = board::Key::S0;
  std::string legend;    // "7", "S15"
  std::string keyboard;  // the computer's keys that press it now: "[7] [+]"
  std::string meaning;   // what it does now: "7, hold +"
  bool held = false;
};

struct BoardState {
  std::string targetKind;
  board::TimeUs now = 0;
  live::Speed speed = live::Speed::RealTime;
  double measuredSpeed = 0.0;
  bool paused = false;
  board::DisplayState display;
  live::View view = live::View::Starting;
  std::string mode;  // the view in a few words
  std::array<std::uint16_t, 2> knobRaw{};
  std::array<int, 2> knobPosition{};
  double toneHz = 0.0;
  std::optional<board::Beep> lastBeep;
  std::array<KeyState, board::kKeyCount> keys{};  // in the keypad's order, top row first
  bool holdArmed = false;
  std::size_t waitingKeys = 0;
  bool busy = false;       // a step, a key press or typed keys still under way
  std::uint64_t done = 0;  // every input up to this sequence number has been carried out
  std::string haltReason;
  std::string message;
  std::uint64_t glitches = 0;
};

// {"type":"state", ...}: the fields above, the knobs with their dial angles.
std::string stateJson(const BoardState& state);

// {"type":"ack","seq":N}: the input numbered N is queued.
std::string ackJson(std::uint64_t seq);

// {"type":"error","text":WHY}: a message of the tab's was refused.
std::string errorJson(const std::string& why);

}  // namespace web
