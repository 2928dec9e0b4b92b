// Drives the board live for a view (the terminal's or the browser's): keys
// typed ahead wait in a queue and a finger presses them one at a time, each
// in the mode the display shows at its moment; knob turns leave the firmware
// time to settle; the pace follows the wall clock, paused or sped up; a short
// message tells the user what was refused. Holds no screen and no network.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "CalcView.h"
#include "Finger.h"
#include "KeyBindings.h"
#include "Pacer.h"
#include "Target.h"

namespace live {

class LiveBoard {
 public:
  using Clock = Pacer::Clock;

  static constexpr std::size_t kMaxTyped = 32;  // keys that may wait for the finger
  static constexpr std::chrono::milliseconds kMessageLifetime{3000};

  LiveBoard(sim::Target& target, Speed speed, bool paused, Clock::time_point wall);

  // Takes one key of the keyboard at `wall`. A board key (a key press or a
  // knob turn) waits its turn for the finger; any other acts at once. Returns
  // what is left for the view itself to do (Redraw, Quit), else None.
  Command::Type type(int input, Clock::time_point wall);
  // Sets a knob to `position` (clamped to its range); the finger rests while
  // the firmware takes the new position up.
  void turnTo(board::Knob knob, int position);
  void say(const std::string& message, Clock::time_point wall);
  // While paused, the whole board back by kStepBackUs of virtual time,
  // within the target's history; what was typed or pressed after that
  // moment is forgotten, and the finger is as it was then. Says why not
  // when it cannot.
  static constexpr board::TimeUs kStepBackUs = 1'000'000;
  void stepBack(Clock::time_point wall);

  // Runs the board towards the pace's goal (or to `atLeast`, if later),
  // pressing and releasing keys at their times, in steps of at most a
  // millisecond, until the goal is reached, `budgetEnd` has passed on the
  // wall clock or `stop` answers true.
  void run(Clock::time_point budgetEnd, std::optional<board::TimeUs> atLeast = std::nullopt,
           const std::function<bool()>& stop = {});

  Pacer& pacer() { return pacer_; }
  const Pacer& pacer() const { return pacer_; }
  const ViewTracker& tracker() const { return tracker_; }
  bool holdArmed() const { return holdArmed_; }
  std::size_t waitingKeys() const { return typed_.size(); }
  // Keys wait, or the finger is still on a key or resting.
  bool fingerBusy() const;
  // The message of the last few seconds before `wall`, else empty.
  std::string message(Clock::time_point wall) const;
  // When the processor halted (to the ms), if it has.
  std::optional<board::TimeUs> haltedAt() const;

 private:
  // Returns the command's type when the view must carry it out, else None.
  Command::Type handle(const Command& command, Clock::time_point wall);
  void serveTyped();
  std::optional<board::TimeUs> nextFingerEvent() const;

  struct Typed {
    int input;
    bool holdArmed;
  };

  sim::Target& target_;
  Pacer pacer_;
  Finger finger_;
  ViewTracker tracker_;
  std::deque<Typed> typed_;
  // The finger as it was at the end of each run, for a step back (as far
  // back as the target's history reaches).
  std::deque<std::pair<board::TimeUs, Finger>> fingers_;
  bool holdArmed_ = false;
  std::optional<board::TimeUs> haltedAt_;
  std::string message_;
  Clock::time_point messageUntil_{};
};

}  // namespace live
