#include "LiveBoard.h"
#include "KnobPositions.h"

#include <algorithm>

namespace live {
namespace {

// Wall time is checked, finger events are met, and a halt is noticed this
// often in virtual time.
constexpr board::TimeUs kChunkUs = 1'000;

}  // namespace

LiveBoard::LiveBoard(sim::Target& target, Speed speed, bool paused, Clock::time_point wall)
    : target_(target), pacer_(speed, paused, wall, target.now()) {}

Command::Type LiveBoard::type(int input, Clock::time_point wall) {
  if (!isBoardInput(input)) return handle(commandFor(input, tracker_.view(), holdArmed_), wall);
  if (typed_.size() < kMaxTyped) {
    typed_.push_back({input, holdArmed_});
  } else {
    say("too many keys waiting; this one was dropped", wall);
  }
  holdArmed_ = false;
  serveTyped();
  return Command::Type::None;
}

Command::Type LiveBoard::handle(const Command& command, Clock::time_point wall) {
  using Type = Command::Type;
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
      const auto raw = sim::knobReading(target_.board(), command.knob);
      turnTo(command.knob, knobPosition(command.knob, raw) + command.steps);
      break;
    }
    case Type::ArmHold:
      holdArmed_ = !wasArmed;
      break;
    case Type::TogglePause:
      pacer_.setPaused(!pacer_.paused(), wall, target_.now());
      break;
    case Type::StepBack:
      stepBack(wall);
      break;
    case Type::CycleSpeed: {
      const Speed speed = pacer_.speed();
      const Speed next = speed == Speed::RealTime   ? Speed::TenTimes
                         : speed == Speed::TenTimes ? Speed::Fastest
                                                    : Speed::RealTime;
      pacer_.setSpeed(next, wall, target_.now());
      break;
    }
    case Type::Redraw:
    case Type::Quit:
      return command.type;
  }
  return Type::None;
}

void LiveBoard::turnTo(board::Knob knob, int position) {
  const int last = sim::knobPositionCount(knob) - 1;
  sim::setKnobPosition(target_.board(), target_.now(), knob, std::clamp(position, 0, last));
  finger_.restUntil(target_.now() + Finger::kKnobSettleUs);
}

void LiveBoard::stepBack(Clock::time_point wall) {
  if (!pacer_.paused()) {
    say("pause first (space), then step back", wall);
    return;
  }
  const board::TimeUs before = target_.now();
  if (!target_.stepBack(kStepBackUs)) {
    say("no history to step back in (calcsim --image ELF --history MB)", wall);
    return;
  }
  const board::TimeUs now = target_.now();
  typed_.clear();
  holdArmed_ = false;
  // The finger of that moment: a key it held then is let go when it was.
  while (!fingers_.empty() && fingers_.back().first > now) fingers_.pop_back();
  finger_ = fingers_.empty() ? Finger{} : fingers_.back().second;
  if (!haltedAt_ || *haltedAt_ > now) haltedAt_.reset();
  pacer_.setPaused(true, wall, now);
  tracker_.update(target_.board().display(now), target_.halted());
  say(before - now < kStepBackUs ? "back to the start of the history" : "back 1 s", wall);
}

void LiveBoard::say(const std::string& message, Clock::time_point wall) {
  message_ = message;
  messageUntil_ = wall + kMessageLifetime;
}

// Acts on the keys typed ahead while the finger is free, each in the view
// the display shows at its moment.
void LiveBoard::serveTyped() {
  board::Board& board = target_.board();
  const board::TimeUs now = target_.now();
  finger_.apply(board, now);
  while (!typed_.empty() && finger_.ready(now)) {
    const Typed next = typed_.front();
    typed_.pop_front();
    tracker_.update(board.display(now), target_.halted());
    // A typed-ahead key is a press or a turn: nothing is left for the view.
    handle(commandFor(next.input, tracker_.view(), next.holdArmed), Clock::now());
  }
}

// When the next press, release or typed-ahead key is due.
std::optional<board::TimeUs> LiveBoard::nextFingerEvent() const {
  if (const auto release = finger_.releaseAt()) return release;
  if (!typed_.empty()) return std::max(finger_.freeAt(), target_.now());
  return std::nullopt;
}

void LiveBoard::run(Clock::time_point budgetEnd, std::optional<board::TimeUs> atLeast,
                    const std::function<bool()>& stop) {
  board::TimeUs goal = pacer_.goal(Clock::now(), target_.now());
  if (atLeast) goal = std::max(goal, *atLeast);
  serveTyped();
  while (target_.now() < goal && !(stop && stop())) {
    board::TimeUs next = std::min(goal, target_.now() + kChunkUs);
    if (const auto event = nextFingerEvent()) next = std::min(next, std::max(*event, target_.now() + 1));
    target_.runUntil(next);
    // The halt came within this step of at most a millisecond: the
    // millisecond it began in names it, however far the step ran on.
    if (!haltedAt_ && target_.halted()) haltedAt_ = target_.now() / kChunkUs * kChunkUs;
    serveTyped();
    if (Clock::now() >= budgetEnd) break;
  }
  if (atLeast && target_.now() >= *atLeast) {
    // The pace goes on from here rather than waiting for the wall clock to catch up.
    pacer_.setPaused(pacer_.paused(), Clock::now(), target_.now());
  }
  pacer_.record(Clock::now(), target_.now());
  tracker_.update(target_.board().display(target_.now()), target_.halted());
  if (const auto start = target_.historyStart()) {
    fingers_.emplace_back(target_.now(), finger_);
    while (fingers_.size() > 1 && fingers_[1].first <= *start) fingers_.pop_front();
  }
}

bool LiveBoard::fingerBusy() const {
  return !typed_.empty() || finger_.releaseAt().has_value() || !finger_.ready(target_.now());
}

std::string LiveBoard::message(Clock::time_point wall) const {
  return wall < messageUntil_ ? message_ : std::string();
}

std::optional<board::TimeUs> LiveBoard::haltedAt() const {
  if (!target_.halted()) return std::nullopt;
  return haltedAt_ ? *haltedAt_ : target_.now();
}

}  // namespace live
