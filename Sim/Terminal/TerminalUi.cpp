/*
 * Runs the frame loop of the full-screen view: a pass takes the waiting keys, runs the board for
 * part of the frame, copies its state into a Frame, draws it and waits for input until the frame's
 * time is up. LiveView keeps references to the target, the options, the screen and the signal
 * guard, so these must outlive it. A stop signal is polled between the steps and leaves the loop
 * by a normal return, which lets the destructors run before anything is printed about a halt.
 */
#include "TerminalUi.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "CursesScreen.h"
#include "KeyBindings.h"
#include "KnobPositions.h"
#include "LiveBoard.h"
#include "Renderer.h"
#include "SignalGuard.h"

namespace terminal {
namespace {

using Clock = live::Pacer::Clock;
using std::chrono::milliseconds;

constexpr milliseconds kFramePeriod{33};  // about 30 frames a second
// Shorter than the frame, so that about 8 of its 33 ms remain for drawing and for waiting on keys.
constexpr milliseconds kRunBudget{25};    // wall time a frame may spend running the board

class LiveView {
 public:
  LiveView(sim::Target& target, const TerminalUiOptions& options, CursesScreen& screen,
           const SignalGuard& signals)
      : target_(target),
        options_(options),
        screen_(screen),
        signals_(signals),
        renderer_(screen.unicode(), screen.colors()),
        live_(target, options.speed, options.startPaused, Clock::now()) {}

  // When the processor halted (to the ms), if it has.
  std::optional<board::TimeUs> haltedAt() const { return live_.haltedAt(); }

  // A halt of the processor does not end the loop; only a quit or a stop signal does. Signal 2
  // (SIGINT) returns 130.
  int run() {
    for (;;) {
      const Clock::time_point frameStart = Clock::now();
      readKeys();
      if (quit_) return 0;
      if (signals_.stopSignal() != 0) return 128 + signals_.stopSignal();
      advance(frameStart + kRunBudget);
      // Asked again because the signal may have come during the run; otherwise one more frame
      // would be drawn and waited out.
      if (signals_.stopSignal() != 0) return 128 + signals_.stopSignal();
      renderer_.draw(frame());
      // The cast drops fractions, so less than 1 ms left, or a frame that ran over, skips the
      // wait. A frame that took 28 ms waits 5.
      const auto remaining =
          std::chrono::duration_cast<milliseconds>(frameStart + kFramePeriod - Clock::now());
      if (remaining.count() > 0) screen_.waitForInput(remaining);
    }
  }

 private:
  void readKeys() {
    // Takes the keys that piled up during the last frame in one go, up to the -1. After a quit no
    // further key is acted on.
    for (int input = screen_.readKey(); input != -1 && !quit_; input = screen_.readKey()) {
      switch (live_.type(input, Clock::now())) {
        case live::Command::Type::Redraw:
          renderer_.invalidate();
          break;
        case live::Command::Type::Quit:
          quit_ = true;
          break;
        default:
          break;
      }
    }
  }

  void advance(Clock::time_point budgetEnd) {
    // The budget counts from the start of the frame, so time spent on keys comes off the run.
    live_.run(budgetEnd, std::nullopt, [this] { return signals_.stopSignal() != 0; });
    target_.board().dropOldBeeps(1);  // the view shows the last beep only
  }

  Frame frame() const {
    const board::Board& board = target_.board();
    Frame frame;
    frame.targetKind = target_.kind();
    frame.note = options_.note;
    frame.now = target_.now();
    frame.speed = live_.pacer().speed();
    frame.measuredSpeed = live_.pacer().measuredSpeed();
    frame.paused = live_.pacer().paused();
    frame.display = board.display(frame.now);
    frame.view = live_.tracker().view();
    frame.menuItem = live_.tracker().menuItem();
    for (board::Knob knob : {board::Knob::RES1, board::Knob::RES2}) {
      const auto index = static_cast<std::size_t>(knob);
      frame.knobRaw[index] = sim::knobReading(board, knob);
      frame.knobPosition[index] = live::knobPosition(knob, frame.knobRaw[index]);
    }
    frame.toneHz = board.toneHz();
    if (!board.beeps().empty()) frame.lastBeep = board.beeps().back();
    for (int key = 0; key < board::kKeyCount; ++key) {
      frame.held[static_cast<std::size_t>(key)] = board.isHeld(static_cast<board::Key>(key));
    }
    frame.holdArmed = live_.holdArmed();
    frame.waitingKeys = live_.waitingKeys();
    if (target_.halted()) {
      frame.haltReason = target_.haltReason();
      frame.haltedAt = haltedAt();
    }
    frame.debuggerHold = target_.debuggerHold();
    frame.message = live_.message(Clock::now());
    frame.glitches = board.glitchCount();
    return frame;
  }

  sim::Target& target_;
  const TerminalUiOptions& options_;
  CursesScreen& screen_;
  const SignalGuard& signals_;
  Renderer renderer_;
  live::LiveBoard live_;
  bool quit_ = false;
};

}  // namespace

int runTerminalUi(sim::Target& target, const TerminalUiOptions& options) {
  int result = 0;
  std::optional<board::TimeUs> haltedAt;
  {
    // Destruction goes in reverse: the view, the screen, then the guard, which therefore still
    // stands while the screen closes.
    SignalGuard signals(STDOUT_FILENO);
    CursesScreen screen(options.ascii);
    signals.setRestoreSequence(screen.restoreSequence());
    LiveView view(target, options, screen, signals);
    result = view.run();
    haltedAt = view.haltedAt();
  }
  // The block above has closed the screen by now, so the text lands on the normal terminal. The
  // view is gone too, hence the copy of its halt time.
  if (haltedAt) {
    std::fprintf(stderr, "the processor halted at t = %.3f s: %s\n", static_cast<double>(*haltedAt) / 1e6,
                 target.haltReason().c_str());
    // Only a plain quit is replaced; 128 plus a signal is kept.
    if (result == 0) result = kHaltedExitCode;
  }
  return result;
}

}  // namespace terminal
