// The terminal in key-by-key mode (no line editing, no echo) for as long as
// the object lives; restored on destruction, on Ctrl-Z, and before the
// process ends on a stop signal.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace calcsim {

class RawTerminal {
 public:
  // Throws std::runtime_error when standard input or output is not a
  // terminal, or when another RawTerminal is active.
  RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  ~RawTerminal();

  // The stop signal that has arrived (SIGINT, SIGTERM, SIGHUP, SIGQUIT), or 0.
  int stopSignal() const;
  // True once after the process was continued from Ctrl-Z: the screen needs
  // drawing again.
  bool takeResumed();
  // Waits up to `timeout` for keys; the bytes typed (maybe none), or nullopt
  // when the input has ended.
  std::optional<std::string> read(std::chrono::milliseconds timeout);
};

}  // namespace calcsim
