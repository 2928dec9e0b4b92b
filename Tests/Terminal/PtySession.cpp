/*
 * Runs the child function on a forked pseudo-terminal and keeps two views of what it writes: the
 * raw bytes in output_ and the emulated picture in screen_. Both advance only inside pump(), which
 * waitFor() and waitExit() call while they wait, so the screen stands still between those calls.
 */
#include "PtySession.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace testterm {

PtySession::PtySession(const std::function<int()>& child, int rows, int cols) : screen_(rows, cols) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // The child must not return into the test program it was forked from. It therefore leaves by
  // _exit(), which skips exit handlers and stdio flushing, hence the two explicit flushes. Status
  // 99 remains when child() throws.
  if (pid_ == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    int status = 99;
    try {
      status = child();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child failed: %s\n", error.what());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }
}

PtySession::~PtySession() {
  // Once waitExit() has reaped the child, its pid may belong to another process and must not be
  // signalled.
  if (!exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtySession::type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t written = write(master_, keys.data() + done, keys.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot type into the terminal");
    done += static_cast<std::size_t>(written);
  }
}

// Feeds what the child wrote within `timeoutMs` to the screen; false when
// the terminal has closed.
bool PtySession::pump(int timeoutMs) {
  struct pollfd input {};
  input.fd = master_;
  input.events = POLLIN;
  // A quiet interval counts as still open, so true does not mean that anything was read.
  if (poll(&input, 1, timeoutMs) <= 0) return true;
  char buffer[8192];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;
  screen_.feed(buffer, static_cast<std::size_t>(got));
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool PtySession::waitFor(const std::function<bool(const ScreenEmulator&)>& ready,
                         std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!ready(screen_)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!pump(20)) return ready(screen_);
  }
  return true;
}

std::optional<int> PtySession::waitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      while (pump(50)) {  // what was still on its way
        struct pollfd input {
          master_, POLLIN, 0
        };
        if (poll(&input, 1, 0) <= 0) break;
      }
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return std::nullopt;
    }
    // Reading while waiting keeps a child with much output from blocking on a full terminal
    // buffer.
    pump(20);
  }
  return std::nullopt;
}

}  // namespace testterm
