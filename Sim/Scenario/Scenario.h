// A scenario: what a person does to the board from power-on, and what they
// expect to see and hear, as read from a .scn file.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "BoardTypes.h"
#include "Target.h"

namespace scenario {

using board::TimeUs;

struct AdvanceTo {
  TimeUs time;            // since power-on, if no `within` waited longer than it had to
  bool absolute = false;  // `at`: this very time, whatever the waits before it took
};
struct Press {
  board::Key key;
};
struct Release {
  board::Key key;
};
struct SetKnobPosition {
  board::Knob knob;
  int position;
};
struct SetKnobRaw {
  board::Knob knob;
  std::uint16_t raw;
};
struct ExpectDisplay {
  board::DisplayState shown;
  std::string text;                // as written
  std::optional<TimeUs> withinUs;  // wait up to this long for it to hold; empty: now
};
struct ExpectTone {
  std::optional<double> hz;        // empty: silent
  std::optional<TimeUs> withinUs;  // wait up to this long for it to hold; empty: now
};
struct ForgetBeeps {};
struct ExpectedBeep {
  double hz;
  std::optional<double> lengthMs;
};
struct ExpectBeeps {
  std::vector<ExpectedBeep> beeps;
};
struct ExpectHalted {
  bool halted;  // false: expect running
};

using Action = std::variant<AdvanceTo, Press, Release, SetKnobPosition, SetKnobRaw, ExpectDisplay, ExpectTone,
                            ExpectBeeps, ExpectHalted, ForgetBeeps>;

// One step of a run; the commands `tap` and `hold` become several steps of
// the same line.
struct Step {
  int line;
  Action action;
};

struct Scenario {
  sim::TargetOptions options;
  bool tickStartGiven = false;  // the file starts the millisecond counter itself
  std::vector<Step> steps;
  TimeUs endTime = 0;  // virtual time when the last step has run
};

}  // namespace scenario
