// Runs a scenario against a target, from power-on, stopping at the first
// expectation that does not hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "RunTrace.h"
#include "Scenario.h"
#include "Target.h"

namespace scenario {

struct RunOutcome {
  bool passed = true;
  int line = 0;          // of the expectation that failed
  std::string message;   // "expected ..., got ... at t=... ms"
  int expectations = 0;  // checked, the failed one included
};

class ScenarioRunner {
 public:
  // `trace` may be null. The target must be fresh from power-on.
  ScenarioRunner(sim::Target& target, RunTrace* trace) : target_(target), trace_(trace) {}

  RunOutcome run(const Scenario& scenario);

 private:
  void advanceTo(TimeUs time);
  // Runs to the step's time; a step that cannot be reached returns why.
  std::optional<std::string> advance(const AdvanceTo& step);
  void input(const std::string& text);
  // Each check returns what was found instead when the expectation fails.
  std::optional<std::string> check(const ExpectDisplay& expect);
  std::optional<std::string> check(const ExpectTone& expect);
  std::optional<std::string> check(const ExpectBeeps& expect);
  std::optional<std::string> check(const ExpectHalted& expect);
  // Moves the beeps that have ended from the board to heard_, so that the
  // board's list stays short however long the run.
  void collectBeeps();
  void forgetBeeps();

  sim::Target& target_;
  RunTrace* trace_;
  // Beeps are numbered from power-on. Those before the mark were matched by
  // an earlier `expect beeps`, or forgotten.
  std::size_t beepMark_ = 0;
  std::vector<board::Beep> heard_;  // ended since the mark, at most keptBeeps_
  std::size_t beepsPastKept_ = 0;   // ended since the mark beyond those: no expectation can hold
  std::size_t keptBeeps_ = 0;       // one more than the longest `expect beeps` of the file
  TimeUs lateUs_ = 0;               // how much later than planned the run is, after waits with `within`
};

}  // namespace scenario
