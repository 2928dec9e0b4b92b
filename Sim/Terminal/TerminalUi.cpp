#include "TerminalUi.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

#include "CalcView.h"
#include "CursesScreen.h"
#include "Finger.h"
#include "KeyBindings.h"
#include "Renderer.h"
#include "SignalGuard.h"

namespace sim {
namespace {

using Clock = Pacer::Clock;
using std::chrono::milliseconds;

constexpr milliseconds kFramePeriod{33};  // about 30 frames a second
constexpr milliseconds kRunBudget{25};    // wall time a frame may spend running the board
// Wall time is checked, and a halt noticed, this often in virtual time.
constexpr board::TimeUs kChunkUs = 1'000;
constexpr milliseconds kMessageLifetime{3000};
constexpr std::size_t kMaxTyped = 32;

class LiveView {
 public:
  LiveView(Target& target, const TerminalUiOptions& options, CursesScreen& screen, const SignalGuard& signals)
      : target_(target),
        options_(options),
        screen_(screen),
        signals_(signals),
        renderer_(screen.unicode(), screen.colors()),
        pacer_(options.speed, options.startPaused, Clock::now(), target.now()) {}

  // When the processor halted (to the ms), if it has.
  std::optional<board::TimeUs> haltedAt() const {
    if (!target_.halted()) return std::nullopt;
    return haltedAt_ ? *haltedAt_ : target_.now();
  }

  int run() {
    for (;;) {
      const Clock::time_point frameStart = Clock::now();
      readKeys();
      if (quit_) return 0;
      if (signals_.stopSignal() != 0) return 128 + signals_.stopSignal();
      advance(frameStart + kRunBudget);
      if (signals_.stopSignal() != 0) return 128 + signals_.stopSignal();
      renderer_.draw(frame());
      const auto remaining =
          std::chrono::duration_cast<milliseconds>(frameStart + kFramePeriod - Clock::now());
      if (remaining.count() > 0) screen_.waitForInput(remaining);
    }
  }

 private:
  void readKeys() {
    for (int input = screen_.readKey(); input != -1 && !quit_; input = screen_.readKey()) {
      if (isBoardInput(input)) {
        if (typed_.size() < kMaxTyped) {
          typed_.push_back({input, holdArmed_});
        } else {
          say("too many keys waiting; this one was dropped");
        }
        holdArmed_ = false;
      } else {
        handle(commandFor(input, tracker_.view(), holdArmed_));
      }
    }
    serveTyped();
  }

  // Acts on the keys typed ahead while the finger is free, each in the view
  // the display shows at its moment.
  void serveTyped() {
    board::Board& board = target_.board();
    const board::TimeUs now = target_.now();
    finger_.apply(board, now);
    while (!typed_.empty() && finger_.ready(now)) {
      const Typed typed = typed_.front();
      typed_.pop_front();
      tracker_.update(board.display(now), target_.halted());
      handle(commandFor(typed.input, tracker_.view(), typed.holdArmed));
    }
  }

  // When the next press, release or typed-ahead key is due.
  std::optional<board::TimeUs> nextFingerEvent() const {
    if (const auto release = finger_.releaseAt()) return release;
    if (!typed_.empty()) return std::max(finger_.freeAt(), target_.now());
    return std::nullopt;
  }

  void handle(const Command& command) {
    const bool wasArmed = holdArmed_;
    holdArmed_ = false;
    switch (command.type) {
      case Command::Type::None:
        if (!command.message.empty()) say(command.message);
        break;
      case Command::Type::Press:
        finger_.press(target_.board(), target_.now(), command.key, command.hold);
        break;
      case Command::Type::TurnKnob:
        turn(command.knob, command.steps);
        finger_.restUntil(target_.now() + Finger::kKnobSettleUs);
        break;
      case Command::Type::ArmHold:
        holdArmed_ = !wasArmed;
        break;
      case Command::Type::TogglePause:
        pacer_.setPaused(!pacer_.paused(), Clock::now(), target_.now());
        break;
      case Command::Type::CycleSpeed: {
        const Speed next = pacer_.speed() == Speed::RealTime   ? Speed::TenTimes
                           : pacer_.speed() == Speed::TenTimes ? Speed::Fastest
                                                               : Speed::RealTime;
        pacer_.setSpeed(next, Clock::now(), target_.now());
        break;
      }
      case Command::Type::Redraw:
        renderer_.invalidate();
        break;
      case Command::Type::Quit:
        quit_ = true;
        break;
    }
  }

  void turn(board::Knob knob, int steps) {
    board::Board& board = target_.board();
    const int count = board::knobPositionCount(knob);
    const int position = std::clamp(knobPosition(knob, board.knobRaw(knob)) + steps, 0, count - 1);
    board.setKnobPosition(target_.now(), knob, position);
  }

  void say(const std::string& message) {
    message_ = message;
    messageUntil_ = Clock::now() + kMessageLifetime;
  }

  // Runs the board towards the pacer's goal, pressing and releasing keys at
  // their times, until the goal or the wall-time budget is reached.
  void advance(Clock::time_point budgetEnd) {
    const board::TimeUs goal = pacer_.goal(Clock::now(), target_.now());
    serveTyped();
    while (target_.now() < goal && signals_.stopSignal() == 0) {
      board::TimeUs next = std::min(goal, target_.now() + kChunkUs);
      if (const auto event = nextFingerEvent()) next = std::min(next, std::max(*event, target_.now() + 1));
      target_.runUntil(next);
      // The halt came within this step of at most a millisecond: the
      // millisecond it began in names it, however far the step ran on.
      if (!haltedAt_ && target_.halted()) haltedAt_ = target_.now() / kChunkUs * kChunkUs;
      serveTyped();
      if (Clock::now() >= budgetEnd) break;
    }
    pacer_.record(Clock::now(), target_.now());
    tracker_.update(target_.board().display(target_.now()), target_.halted());
    target_.board().dropOldBeeps(1);  // the view shows the last beep only
  }

  Frame frame() const {
    const board::Board& board = target_.board();
    Frame frame;
    frame.targetKind = target_.kind();
    frame.note = options_.note;
    frame.now = target_.now();
    frame.speed = pacer_.speed();
    frame.measuredSpeed = pacer_.measuredSpeed();
    frame.paused = pacer_.paused();
    frame.display = board.display(frame.now);
    frame.view = tracker_.view();
    frame.menuItem = tracker_.menuItem();
    for (board::Knob knob : {board::Knob::RES1, board::Knob::RES2}) {
      const auto index = static_cast<std::size_t>(knob);
      frame.knobRaw[index] = board.knobRaw(knob);
      frame.knobPosition[index] = knobPosition(knob, frame.knobRaw[index]);
    }
    frame.toneHz = board.toneHz();
    if (!board.beeps().empty()) frame.lastBeep = board.beeps().back();
    for (int key = 0; key < board::kKeyCount; ++key) {
      frame.held[static_cast<std::size_t>(key)] = board.isHeld(static_cast<board::Key>(key));
    }
    frame.holdArmed = holdArmed_;
    frame.waitingKeys = typed_.size();
    if (target_.halted()) {
      frame.haltReason = target_.haltReason();
      frame.haltedAt = haltedAt();
    }
    frame.debuggerHold = target_.debuggerHold();
    if (Clock::now() < messageUntil_) frame.message = message_;
    frame.glitches = board.glitchCount();
    return frame;
  }

  Target& target_;
  const TerminalUiOptions& options_;
  CursesScreen& screen_;
  const SignalGuard& signals_;
  Renderer renderer_;
  Pacer pacer_;
  Finger finger_;
  struct Typed {
    int input;
    bool holdArmed;
  };
  std::deque<Typed> typed_;
  ViewTracker tracker_;
  bool holdArmed_ = false;
  bool quit_ = false;
  std::optional<board::TimeUs> haltedAt_;
  std::string message_;
  Clock::time_point messageUntil_{};
};

}  // namespace

int runTerminalUi(Target& target, const TerminalUiOptions& options) {
  int result = 0;
  std::optional<board::TimeUs> haltedAt;
  {
    SignalGuard signals(STDOUT_FILENO);
    CursesScreen screen(options.ascii);
    signals.setRestoreSequence(screen.restoreSequence());
    LiveView view(target, options, screen, signals);
    result = view.run();
    haltedAt = view.haltedAt();
  }
  if (haltedAt) {
    std::fprintf(stderr, "the processor halted at t = %.3f s: %s\n", static_cast<double>(*haltedAt) / 1e6,
                 target.haltReason().c_str());
    if (result == 0) result = kHaltedExitCode;
  }
  return result;
}

}  // namespace sim
