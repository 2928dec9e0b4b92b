// Signals while the terminal is in full-screen mode. Interrupt, terminate,
// hang-up and quit become a request to stop, which the live view honours at
// its next step, restoring the terminal on the way out. A crash (segmentation
// fault, abort, ...) puts the terminal back first and then lets the signal
// take its usual course.
#pragma once

#include <string>

namespace terminal {

class SignalGuard {
 public:
  // Takes the settings of the terminal on `terminalFd` as they are now (before
  // full-screen mode) as the ones to restore on a crash.
  explicit SignalGuard(int terminalFd);
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  ~SignalGuard();

  // What else puts the terminal back on a crash (leave the alternate screen,
  // show the cursor, plain attributes), once full-screen mode has begun.
  void setRestoreSequence(const std::string& sequence);

  // The signal that asked to stop, or 0.
  int stopSignal() const;
};

}  // namespace terminal
