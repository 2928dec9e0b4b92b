// The live calculator in a terminal with plain ANSI output: the four digits
// as seven-segment figures, the tone and the time; the keyboard presses the
// board's keys and turns its knobs. The firmware runs at real-time pace.
#pragma once

#include "Target.h"

namespace calcsim {

struct PlainLiveViewOptions {
  bool color = true;  // lit segments in red, dark ones dim
};

// Runs until the user quits (returns 0), the input ends (0) or a stop
// signal arrives (128 + the signal). The terminal is restored in every
// case. Throws std::runtime_error when there is no terminal to run in.
int runPlainLiveView(sim::Target& target, const PlainLiveViewOptions& options);

}  // namespace calcsim
