#include "BoardDriver.h"

#include <algorithm>
#include <type_traits>

namespace web {
namespace {

using std::chrono::milliseconds;

constexpr board::TimeUs kChunkUs = 10'000;  // wall time is checked this often in virtual time
constexpr milliseconds kMessageLifetime{3000};
constexpr std::size_t kMaxTyped = 32;

}  // namespace

BoardDriver::BoardDriver(sim::Target& target, sim::Speed speed, bool paused, Clock::time_point wall)
    : target_(target), pacer_(speed, paused, wall, target.now()) {}

void BoardDriver::takeInputs(InputQueue& queue, Clock::time_point wall) {
  while (!stepEnd_) {
    const auto input = queue.pop();
    if (!input) break;
    apply(*input, wall);
  }
}

void BoardDriver::apply(const QueuedInput& input, Clock::time_point wall) {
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
          turnTo(message.knob, message.position);
        } else if constexpr (std::is_same_v<T, SpeedChange>) {
          pacer_.setSpeed(message.speed, wall, target_.now());
        } else if constexpr (std::is_same_v<T, PauseChange>) {
          pacer_.setPaused(message.paused, wall, target_.now());
        } else if constexpr (std::is_same_v<T, TimeStep>) {
          stepEnd_ = target_.now() + message.us;
          stepSeq_ = input.seq;
        }
      },
      std::get<ClientMessage>(input.what));
  if (!stepEnd_) done_ = input.seq;
}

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

void BoardDriver::clientGone(int client) {
  for (int key = 0; key < board::kKeyCount; ++key) contact(client, static_cast<board::Key>(key), false);
}

void BoardDriver::typed(int input, Clock::time_point wall) {
  if (sim::isBoardInput(input)) {
    if (typed_.size() < kMaxTyped) {
      typed_.push_back({input, holdArmed_});
    } else {
      say("too many keys waiting; this one was dropped", wall);
    }
    holdArmed_ = false;
    serveTyped();
    return;
  }
  handle(sim::commandFor(input, tracker_.view(), holdArmed_), wall);
}

void BoardDriver::handle(const sim::Command& command, Clock::time_point wall) {
  using Type = sim::Command::Type;
  const bool wasArmed = holdArmed_;
  holdArmed_ = false;
  switch (command.type) {
    case Type::None:
      if (!command.message.empty()) say(command.message, wall);
      break;
    case Type::Press:
      finger_.press(target_.board(), target_.now(), command.key, command.hold);
      break;
    case Type::TurnKnob: {
      const auto raw = target_.board().knobRaw(command.knob);
      turnTo(command.knob, sim::knobPosition(command.knob, raw) + command.steps);
      break;
    }
    case Type::ArmHold:
      holdArmed_ = !wasArmed;
      break;
    case Type::TogglePause:
      pacer_.setPaused(!pacer_.paused(), wall, target_.now());
      break;
    case Type::CycleSpeed: {
      const sim::Speed speed = pacer_.speed();
      const sim::Speed next = speed == sim::Speed::RealTime   ? sim::Speed::TenTimes
                              : speed == sim::Speed::TenTimes ? sim::Speed::Fastest
                                                              : sim::Speed::RealTime;
      pacer_.setSpeed(next, wall, target_.now());
      break;
    }
    case Type::Redraw:
      break;
    case Type::Quit:
      say("the page cannot stop the board: Ctrl-C where calcsim runs does", wall);
      break;
  }
}

void BoardDriver::turnTo(board::Knob knob, int position) {
  const int last = board::knobPositionCount(knob) - 1;
  target_.board().setKnobPosition(target_.now(), knob, std::clamp(position, 0, last));
  finger_.restUntil(target_.now() + sim::Finger::kKnobSettleUs);
}

void BoardDriver::serveTyped() {
  board::Board& board = target_.board();
  const board::TimeUs now = target_.now();
  finger_.apply(board, now);
  while (!typed_.empty() && finger_.ready(now)) {
    const Typed next = typed_.front();
    typed_.pop_front();
    tracker_.update(board.display(now), target_.halted());
    const sim::Command command = sim::commandFor(next.input, tracker_.view(), next.holdArmed);
    // The wall time only dates a refusal's message.
    handle(command, Clock::now());
  }
}

std::optional<board::TimeUs> BoardDriver::nextFingerEvent() const {
  if (const auto release = finger_.releaseAt()) return release;
  if (!typed_.empty()) return std::max(finger_.freeAt(), target_.now());
  return std::nullopt;
}

void BoardDriver::say(const std::string& message, Clock::time_point wall) {
  message_ = message;
  messageUntil_ = wall + kMessageLifetime;
}

void BoardDriver::advance(Clock::time_point budgetEnd) {
  board::TimeUs goal = pacer_.goal(Clock::now(), target_.now());
  if (stepEnd_) goal = std::max(goal, *stepEnd_);
  serveTyped();
  while (target_.now() < goal) {
    board::TimeUs next = std::min(goal, target_.now() + kChunkUs);
    if (const auto event = nextFingerEvent()) next = std::min(next, std::max(*event, target_.now() + 1));
    target_.runUntil(next);
    serveTyped();
    if (Clock::now() >= budgetEnd) break;
  }
  if (stepEnd_ && target_.now() >= *stepEnd_) {
    stepEnd_.reset();
    done_ = stepSeq_;
    // The pace goes on from here rather than waiting for the wall clock to catch up.
    pacer_.setPaused(pacer_.paused(), Clock::now(), target_.now());
  }
  pacer_.record(Clock::now(), target_.now());
  tracker_.update(target_.board().display(target_.now()), target_.halted());
}

BoardState BoardDriver::state(Clock::time_point wall) const {
  const board::Board& board = target_.board();
  BoardState state;
  state.targetKind = target_.kind();
  state.now = target_.now();
  state.speed = pacer_.speed();
  state.measuredSpeed = pacer_.measuredSpeed();
  state.paused = pacer_.paused();
  state.display = board.display(state.now);
  state.view = tracker_.view();
  state.mode = sim::describeView(state.view, tracker_.menuItem());
  for (board::Knob knob : {board::Knob::RES1, board::Knob::RES2}) {
    const auto index = static_cast<std::size_t>(knob);
    state.knobRaw[index] = board.knobRaw(knob);
    state.knobPosition[index] = sim::knobPosition(knob, state.knobRaw[index]);
  }
  state.toneHz = board.toneHz();
  if (!board.beeps().empty()) state.lastBeep = board.beeps().back();
  std::size_t i = 0;
  for (const auto& row : sim::kKeypadLayout) {
    for (const board::Key key : row) {
      KeyState& out = state.keys[i++];
      out.key = key;
      out.legend = sim::keyLegend(key);
      out.keyboard = sim::keyboardKeysFor(key, state.view);
      out.meaning = sim::keyMeaning(key, state.view);
      out.held = board.isHeld(key);
    }
  }
  state.holdArmed = holdArmed_;
  state.waitingKeys = typed_.size();
  state.busy =
      stepEnd_.has_value() || !typed_.empty() || finger_.releaseAt().has_value() || !finger_.ready(state.now);
  state.done = done_;
  if (target_.halted()) state.haltReason = target_.haltReason();
  if (wall < messageUntil_) state.message = message_;
  state.glitches = board.glitchCount();
  return state;
}

}  // namespace web
