// The live view: the calculator board full-screen in the terminal. The
// firmware runs in virtual time paced by the wall clock; the computer's
// keyboard presses the board's keys and turns its knobs.
#pragma once

#include <string>

#include "Pacer.h"
#include "Target.h"

namespace terminal {

struct TerminalUiOptions {
  live::Speed speed = live::Speed::RealTime;
  bool startPaused = false;
  bool ascii = false;  // plain ASCII figures even on a UTF-8 terminal
  std::string note;    // shown under the knobs, e.g. what is being recorded
};

// What the live view returns when the user quits after the processor halted.
constexpr int kHaltedExitCode = 3;

// Runs the live view on `target` until the user quits (returns 0, or
// kHaltedExitCode if the processor halted) or a stop signal arrives
// (returns 128 + the signal). The terminal is restored in every case; if
// the processor halted, the reason and the virtual time of the halt are
// printed on standard error afterwards. Throws std::runtime_error when the
// terminal cannot be used, saying why.
int runTerminalUi(sim::Target& target, const TerminalUiOptions& options);

}  // namespace terminal
