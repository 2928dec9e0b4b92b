/*
 * Lets the program end in an orderly way on a stop signal and puts the terminal back when it
 * crashes. The constructor saves the terminal's modes and the earlier handlers, then installs its
 * own; the destructor reinstates the earlier ones. All state is static and shared with the
 * handlers, so only one SignalGuard may be alive at a time, and it has to be built before the
 * terminal's modes are changed.
 */
#include "SignalGuard.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

namespace terminal {
namespace {

// A signal handler can reach only static storage: these hold what the
// handlers need while one SignalGuard is alive.
constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

volatile std::sig_atomic_t stopRequested = 0;
char restoreBytes[256];
std::size_t restoreLength = 0;
int restoreFd = -1;
struct termios restoreModes;
bool haveModes = false;
struct sigaction previousStop[kStopSignals.size()];
struct sigaction previousCrash[kCrashSignals.size()];

// Only records the signal's number; the program has to ask stopSignal(), where 0 means none has
// arrived.
void onStop(int signal) {
  stopRequested = signal;
}

void onCrash(int signal, siginfo_t* info, void* context) {
  if (haveModes) tcsetattr(restoreFd, TCSANOW, &restoreModes);
  if (restoreLength > 0) {
    // write() may be called in a signal handler, while buffered output such as printf() may not.
    ssize_t ignored = write(restoreFd, restoreBytes, restoreLength);
    (void)ignored;
  }
  // Hand the signal on: to the handler that was there before (a sanitizer's
  // report, for instance), or to the default action.
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] != signal) continue;
    const struct sigaction& previous = previousCrash[i];
    // Put back before it is called, so that a further signal of this kind goes there and not here
    // again.
    sigaction(signal, &previous, nullptr);
    // The flag tells which of the two handler fields is valid; they may share storage, so it is
    // tested first.
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
      previous.sa_handler(signal);
      return;
    }
  }
  std::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one takes effect, with the default
  // action, when onCrash() returns.
  raise(signal);
}

}  // namespace

SignalGuard::SignalGuard(int terminalFd) {
  stopRequested = 0;
  restoreFd = terminalFd;
  restoreLength = 0;
  // Taken before the handlers are installed, so a crash right after that already finds the modes
  // to restore.
  haveModes = tcgetattr(terminalFd, &restoreModes) == 0;

  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &stop, &previousStop[i]);

  struct sigaction crash {};
  crash.sa_sigaction = onCrash;
  crash.sa_flags = SA_SIGINFO;
  sigemptyset(&crash.sa_mask);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &crash, &previousCrash[i]);
}

SignalGuard::~SignalGuard() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &previousStop[i], nullptr);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &previousCrash[i], nullptr);
  // Cleared only after the earlier handlers are back, since onCrash() reads these values.
  restoreLength = 0;
  haveModes = false;
}

void SignalGuard::setRestoreSequence(const std::string& sequence) {
  restoreLength = 0;  // never half-written when a crash comes in between
  std::memcpy(restoreBytes, sequence.data(), std::min(sequence.size(), sizeof restoreBytes));
  restoreLength = std::min(sequence.size(), sizeof restoreBytes);
}

int SignalGuard::stopSignal() const {
  return static_cast<int>(stopRequested);
}

}  // namespace terminal
