// Runs the board for the browser view on its own thread: takes the tabs'
// inputs in arrival order, presses keys as the terminal view does (one at a
// time, paced like a finger) or for as long as a tab holds them, keeps
// virtual time in step with the wall clock, and pictures the board.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <set>
#include <string>

#include "BoardState.h"
#include "CalcView.h"
#include "Finger.h"
#include "InputQueue.h"
#include "KeyBindings.h"
#include "Pacer.h"
#include "Target.h"

namespace web {

class BoardDriver {
 public:
  using Clock = sim::Pacer::Clock;

  BoardDriver(sim::Target& target, sim::Speed speed, bool paused, Clock::time_point wall);

  // Carries out the queued inputs in order. A time step holds back the
  // inputs behind it until the board has run it, so that "press S1",
  // "step 100", "release S1" is a 100 ms press at any pace.
  void takeInputs(InputQueue& queue, Clock::time_point wall);
  // Runs the board towards the pace's goal (and any step), pressing and
  // releasing keys at their times, until the goal or `budgetEnd`.
  void advance(Clock::time_point budgetEnd);
  BoardState state(Clock::time_point wall) const;

 private:
  void apply(const QueuedInput& input, Clock::time_point wall);
  void contact(int client, board::Key key, bool down);
  void clientGone(int client);
  void typed(int input, Clock::time_point wall);
  void handle(const sim::Command& command, Clock::time_point wall);
  void turnTo(board::Knob knob, int position);
  void serveTyped();
  std::optional<board::TimeUs> nextFingerEvent() const;
  void say(const std::string& message, Clock::time_point wall);

  struct Typed {
    int input;
    bool holdArmed;
  };

  sim::Target& target_;
  sim::Pacer pacer_;
  sim::Finger finger_;
  sim::ViewTracker tracker_;
  std::deque<Typed> typed_;
  bool holdArmed_ = false;
  std::array<std::set<int>, board::kKeyCount> holders_;  // the tabs holding each key down
  std::optional<board::TimeUs> stepEnd_;
  std::uint64_t stepSeq_ = 0;
  std::uint64_t done_ = 0;
  std::string message_;
  Clock::time_point messageUntil_{};
};

}  // namespace web
