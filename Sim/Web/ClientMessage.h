// What a browser tab may ask of the board over its WebSocket: one short
// line of text per message, e.g. "press S7", "type +", "knob RES2 1".
// The reader is a pure function over the message's bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "BoardTypes.h"
#include "Pacer.h"

namespace web {

// Longer messages are refused unread.
inline constexpr std::size_t kMaxClientMessageBytes = 64;
// The longest run of virtual time one "step" may ask for.
inline constexpr board::TimeUs kMaxStepUs = 60'000'000;

// A finger on a board key (mouse or touch): down until the matching "release".
struct KeyContact {
  board::Key key;
  bool down;
};
// A key of the computer's keyboard, bound as in the terminal view: an input
// code of KeyBindings (a printable character or kInputEnter, ...).
struct TypedKey {
  int input;
};
struct KnobTurn {
  board::Knob knob;
  int position;
};
struct SpeedChange {
  live::Speed speed;
};
struct PauseChange {
  bool paused;
};
// Runs this much virtual time at once, whatever the pace (paused or not).
struct TimeStep {
  board::TimeUs us;
};

// The whole board back by a second, while paused (a history is kept).
struct StepBack {};
using ClientMessage =
    std::variant<KeyContact, TypedKey, KnobTurn, SpeedChange, PauseChange, TimeStep, StepBack>;

struct ParsedMessage {
  std::optional<ClientMessage> message;
  std::string error;  // why the message was refused, when it was
};

// Reads one message:
//   press KEY | release KEY            KEY = S0 .. S15
//   type CHAR | type NAME              CHAR printable ASCII; NAME = enter, backspace,
//                                      left, right, up, down, space
//   knob RES1|RES2 POS
//   speed 1x|10x|fastest
//   pause on|off
//   step MS                            1 .. 60000
ParsedMessage parseClientMessage(std::string_view bytes);

}  // namespace web
