// Runs a function in a child process on a pseudo-terminal, as if in a
// terminal window: the test types keys and reads the screen through the
// small terminal emulator.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ScreenEmulator.h"

namespace testterm {

class PtySession {
 public:
  // Starts `child` (its result is the exit status) with TERM=xterm and a
  // UTF-8 locale, on a terminal of `rows` x `cols`.
  explicit PtySession(const std::function<int()>& child, int rows = 24, int cols = 80);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  void type(const std::string& keys);
  // Reads the child's output until `ready` holds for the screen, or
  // `timeout` passes; false on timeout or when the child ended first.
  bool waitFor(const std::function<bool(const ScreenEmulator&)>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the child to end: its exit status, or 128 + the signal that
  // ended it; empty on timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  pid_t pid() const { return pid_; }
  const ScreenEmulator& screen() const { return screen_; }
  const std::string& output() const { return output_; }

 private:
  bool pump(int timeoutMs);

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  ScreenEmulator screen_;
  std::string output_;
};

}  // namespace testterm
