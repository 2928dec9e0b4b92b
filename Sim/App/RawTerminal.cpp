/*
 * Switches the terminal to unbuffered, unechoed input and puts it back on destruction or
 * suspension. The stop handler just records its signal, so the owner polls stopSignal() and
 * takeResumed() between reads and leaves by the normal path, where the destructor cleans up. The
 * static state allows one RawTerminal at a time.
 */
#include "RawTerminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace calcsim {
namespace {

// Signal handlers can reach only static data: the terminal's saved settings
// and what the handlers report live here, for the one active RawTerminal.
termios savedSettings;
// Kept so that onSuspend() can apply it again after the stop.
termios rawSettings;
bool active = false;
volatile std::sig_atomic_t stopSignalSeen = 0;
volatile std::sig_atomic_t resumed = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Runs parallel to kStopSignals, so both sizes and the loops up to 4 must change together.
struct sigaction previousStop[4];
struct sigaction previousSuspend;

constexpr char kShowCursor[] = "\x1b[?25h";

void restoreSettings() {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  // The - 1 leaves out the string's terminating zero.
  [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
}

extern "C" void onStopSignal(int signal) {
  stopSignalSeen = signal;
}

// Ctrl-Z: hand the terminal back as it was, stop, and take it again when
// continued. Everything here is async-signal-safe.
extern "C" void onSuspend(int) {
  // The handler may interrupt code that is about to read errno.
  const int savedErrno = errno;
  restoreSettings();
  struct sigaction defaultAction {};
  // With our own handler still installed, the raise below would call it again instead of stopping
  // the process.
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &defaultAction, &ours);
  // SIGTSTP is blocked while its handler runs; unless unblocked, the raised signal would stay
  // pending and the process would not stop here.
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &ours, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings);
  resumed = 1;
  errno = savedErrno;
}

void install(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarts interrupted reads and writes; poll() is still cut short, so the caller soon gets to
  // see the flag.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, previous);
}

}  // namespace

RawTerminal::RawTerminal() {
  if (active) throw std::runtime_error("the terminal is already in use");
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "the live calculator needs a terminal (to run scenario files: calcsim run FILE...)");
  }
  if (::tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
  }
  rawSettings = savedSettings;
  rawSettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // signals (Ctrl-C, Ctrl-Z) stay on
  // Makes read() return at once with whatever is there; the waiting is done by poll().
  rawSettings.c_cc[VMIN] = 0;
  rawSettings.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings) != 0) {
    throw std::runtime_error(std::string("cannot set up the terminal: ") + std::strerror(errno));
  }
  // Set after the last step that can throw, so a failed constructor does not leave the terminal
  // marked as in use.
  active = true;
  // Cleared before the handlers go in, so a signal that arrives right after is not lost.
  stopSignalSeen = 0;
  resumed = 0;
  for (int i = 0; i < 4; ++i) install(kStopSignals[i], onStopSignal, &previousStop[i]);
  install(SIGTSTP, onSuspend, &previousSuspend);
}

// The handlers go first: a suspend after the settings were restored would otherwise put the raw
// ones back.
RawTerminal::~RawTerminal() {
  ::sigaction(SIGTSTP, &previousSuspend, nullptr);
  for (int i = 0; i < 4; ++i) ::sigaction(kStopSignals[i], &previousStop[i], nullptr);
  restoreSettings();
  active = false;
}

int RawTerminal::stopSignal() const {
  return stopSignalSeen;
}

// Reports a resume once; several between two calls count as one.
bool RawTerminal::takeResumed() {
  if (!resumed) return false;
  resumed = 0;
  return true;
}

std::optional<std::string> RawTerminal::read(std::chrono::milliseconds timeout) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&input, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return std::string();  // timeout, or a signal interrupted the wait
  char buffer[256];
  const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
  // Readable input with zero bytes means the end of input, not a timeout.
  if (count == 0) return std::nullopt;
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN) return std::string();
    return std::nullopt;
  }
  return std::string(buffer, static_cast<std::size_t>(count));
}

}  // namespace calcsim
