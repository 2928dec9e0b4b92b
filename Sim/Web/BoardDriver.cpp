/*
 * Feeds the tabs' queued inputs to the board and pictures the board that results. takeInputs pops
 * inputs until the queue is empty or a time step is pending, advance runs virtual time and ends
 * that step once it is reached, and state copies out what the page shows. Key contacts from tabs
 * go straight to the board, while typed keys go through live_. The pending step links the calls:
 * while it is set no further input is popped, so advance has to run before takeInputs can go on.
 */
#include "BoardDriver.h"

#include <type_traits>

#include "KnobPositions.h"

namespace web {

BoardDriver::BoardDriver(sim::Target& target, live::Speed speed, bool paused, Clock::time_point wall)
    : target_(target), live_(target, speed, paused, wall) {}

void BoardDriver::takeInputs(InputQueue& queue, Clock::time_point wall) {
  while (!stepEnd_) {
    const auto input = queue.pop();
    if (!input) break;
    apply(*input, wall);
  }
}

void BoardDriver::apply(const QueuedInput& input, Clock::time_point wall) {
  // ClientGone sits beside ClientMessage in the input rather than inside it, so it is dealt with
  // first: the std::get below would throw on it.
  if (std::holds_alternative<ClientGone>(input.what)) {
    clientGone(input.client);
    done_ = input.seq;
    return;
  }
  std::visit(
      [&](const auto& message) {
        using T = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<T, KeyContact>) {
          contact(input.client, message.key, message.down);
        } else if constexpr (std::is_same_v<T, TypedKey>) {
          typed(message.input, wall);
        } else if constexpr (std::is_same_v<T, KnobTurn>) {
          live_.turnTo(message.knob, message.position);
        } else if constexpr (std::is_same_v<T, SpeedChange>) {
          live_.pacer().setSpeed(message.speed, wall, target_.now());
        } else if constexpr (std::is_same_v<T, PauseChange>) {
          live_.pacer().setPaused(message.paused, wall, target_.now());
        } else if constexpr (std::is_same_v<T, StepBack>) {
          // Clearing the holders sends no release to the board. A tab that lets go of such a key
          // later is no longer among its holders, so contact() ignores it.
          live_.stepBack(wall);
          // The page's keys held before that moment are let go with it.
          for (auto& holders : holders_) holders.clear();
        } else if constexpr (std::is_same_v<T, TimeStep>) {
          // The end is in virtual microseconds: with the board at 2,000,000, a 100 ms step ends at
          // 2,100,000.
          stepEnd_ = target_.now() + message.us;
          stepSeq_ = input.seq;
        }
      },
      std::get<ClientMessage>(input.what));
  // A time step has only begun here. Its number is kept in stepSeq_ and becomes done_ in
  // advance(), once the board has run it.
  if (!stepEnd_) done_ = input.seq;
}

// Several tabs may hold one key, but the board sees one press and one release. If tabs 1 and 2
// press S1 and tab 1 lets go, tab 2 still holds it; the board's release comes when tab 2 lets go
// too. A repeated press by one tab adds nothing to the set, and a release by a tab that holds
// nothing is ignored.
void BoardDriver::contact(int client, board::Key key, bool down) {
  std::set<int>& holders = holders_[static_cast<std::size_t>(key)];
  board::Board& board = target_.board();
  if (down) {
    if (holders.empty()) board.press(target_.now(), key);
    holders.insert(client);
  } else if (holders.erase(client) != 0 && holders.empty()) {
    board.release(target_.now(), key);
  }
}

// Trying every key is harmless, since contact() skips those this tab does not hold.
void BoardDriver::clientGone(int client) {
  for (int key = 0; key < board::kKeyCount; ++key) contact(client, static_cast<board::Key>(key), false);
}

void BoardDriver::typed(int input, Clock::time_point wall) {
  if (live_.type(input, wall) == live::Command::Type::Quit) {
    live_.say("the page cannot stop the board: Ctrl-C where calcsim runs does", wall);
  }
}

void BoardDriver::advance(Clock::time_point budgetEnd) {
  live_.run(budgetEnd, stepEnd_);
  target_.board().dropOldBeeps(1);  // the page shows the last beep only
  // The run may end at the wall-clock budget before the step is over; the step then stays pending
  // for the next call.
  if (stepEnd_ && target_.now() >= *stepEnd_) {
    stepEnd_.reset();
    done_ = stepSeq_;
  }
}

BoardState BoardDriver::state(Clock::time_point wall) const {
  const board::Board& board = target_.board();
  BoardState state;
  state.targetKind = target_.kind();
  state.now = target_.now();
  state.speed = live_.pacer().speed();
  state.measuredSpeed = live_.pacer().measuredSpeed();
  state.paused = live_.pacer().paused();
  state.display = board.display(state.now);
  state.view = live_.tracker().view();
  state.mode = live::describeView(state.view, live_.tracker().menuItem());
  for (board::Knob knob : {board::Knob::RES1, board::Knob::RES2}) {
    const auto index = static_cast<std::size_t>(knob);
    state.knobRaw[index] = sim::knobReading(board, knob);
    state.knobPosition[index] = live::knobPosition(knob, state.knobRaw[index]);
  }
  state.toneHz = board.toneHz();
  if (!board.beeps().empty()) state.lastBeep = board.beeps().back();
  // The index runs on across the rows, so keys lie in keypad order and are not indexed by
  // board::Key. The layout must not hold more than kKeyCount keys.
  std::size_t i = 0;
  for (const auto& row : live::kKeypadLayout) {
    for (const board::Key key : row) {
      KeyState& out = state.keys[i++];
      out.key = key;
      out.legend = live::keyLegend(key);
      out.keyboard = live::keyboardKeysFor(key, state.view);
      out.meaning = live::keyMeaning(key, state.view);
      out.held = board.isHeld(key);
    }
  }
  state.holdArmed = live_.holdArmed();
  state.waitingKeys = live_.waitingKeys();
  state.busy = stepEnd_.has_value() || live_.fingerBusy();
  state.done = done_;
  if (target_.halted()) state.haltReason = target_.haltReason();
  state.message = live_.message(wall);
  state.glitches = board.glitchCount();
  return state;
}

}  // namespace web
