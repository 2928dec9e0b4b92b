// A readable account of a run: what the display shows (sampled once per ms
// of virtual time), the beeps with their times, and a halt of the processor.
// The same run gives the same account, byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "Target.h"

namespace scenario {

class RunTrace {
 public:
  explicit RunTrace(std::ostream& out) : out_(out) {}

  // Reports what has changed on the board since the previous sample, up to
  // the target's present time.
  void sample(const sim::Target& target);

 private:
  void print(board::TimeUs time, const std::string& text);

  std::ostream& out_;
  std::optional<board::DisplayState> shown_;
  std::size_t beepsStarted_ = 0;
  std::size_t beepsEnded_ = 0;
  bool haltReported_ = false;
};

}  // namespace scenario
