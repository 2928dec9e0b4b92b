// Runs the board for the browser view on its own thread: takes the tabs'
// inputs in arrival order, presses keys as the terminal view does (one at a
// time, paced like a finger) or for as long as a tab holds them, keeps
// virtual time in step with the wall clock, and pictures the board.
#pragma once

#include <array>
#include <optional>
#include <set>

#include "BoardState.h"
#include "InputQueue.h"
#include "LiveBoard.h"
#include "Target.h"

namespace web {

class BoardDriver {
 public:
  using Clock = live::LiveBoard::Clock;

  BoardDriver(sim::Target& target, live::Speed speed, bool paused, Clock::time_point wall);

  // Carries out the queued inputs in order. A time step holds back the
  // inputs behind it until the board has run it, so that "press S1",
  // "step 100", "release S1" is a 100 ms press at any pace.
  void takeInputs(InputQueue& queue, Clock::time_point wall);
  // Runs the board towards the pace's goal (and any step), pressing and
  // releasing keys at their times, until the goal or `budgetEnd`. The
  // board keeps only its last beep, however long the view runs.
  void advance(Clock::time_point budgetEnd);
  BoardState state(Clock::time_point wall) const;

 private:
  void apply(const QueuedInput& input, Clock::time_point wall);
  void contact(int client, board::Key key, bool down);
  void clientGone(int client);
  void typed(int input, Clock::time_point wall);

  sim::Target& target_;
  live::LiveBoard live_;
  std::array<std::set<int>, board::kKeyCount> holders_;  // the tabs holding each key down
  std::optional<board::TimeUs> stepEnd_;
  std::uint64_t stepSeq_ = 0;
  std::uint64_t done_ = 0;
};

}  // namespace web
