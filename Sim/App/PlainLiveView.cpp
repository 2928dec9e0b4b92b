/*
 * Plays the board live in a loop: read typed bytes, turn them into key presses and knob steps, run
 * the target up to the present, and redraw the screen. A terminal reports typed characters but no
 * key releases, so each press also schedules its own release, which advance() delivers when
 * virtual time reaches it. LiveSession keeps this state and ties virtual time to the wall clock.
 * RawTerminal supplies the input and the stop and resume events.
 */
#include "PlainLiveView.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "DisplayText.h"
#include "RawTerminal.h"
#include "SevenSegmentArt.h"
#include "Units.h"

namespace calcsim {
namespace {

using board::Key;
using board::Knob;
using board::TimeUs;
using Clock = std::chrono::steady_clock;

// Hold times count in virtual time, so a press lasts equally long for the firmware when the
// computer is slow.
constexpr TimeUs kShortPressUs = 100'000;
constexpr TimeUs kLongPressUs = 1'100'000;  // past the long-press time with the debounce
constexpr TimeUs kMaxLagUs = 100'000;       // beyond this, virtual time drops behind the wall clock
// Waiting for input also paces the loop: with nothing typed, a pass waits this long before it
// advances and draws.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct Input {
  enum class Kind { None, Press, Knob, Quit };
  Kind kind = Kind::None;
  Key key = Key::S0;
  bool longPress = false;
  Knob knob = Knob::RES1;
  int step = 0;
};

// Keys typed -> board actions. Shifted digits on a US keyboard: )!@#$%^&*(.
Input decode(char c) {
  static constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";
  Input input;
  auto press = [&](int code, bool longPress) {
    input.kind = Input::Kind::Press;
    input.key = static_cast<Key>(code);
    input.longPress = longPress;
  };
  auto knob = [&](Knob which, int step) {
    input.kind = Input::Kind::Knob;
    input.knob = which;
    input.step = step;
  };
  if (c >= '0' && c <= '9') {
    press(c - '0', false);
  } else if (const auto shifted = kShiftedDigits.find(c); shifted != std::string_view::npos) {
    // The position in the string is the digit: '!' is at 1, so it holds S1 for a long press.
    press(static_cast<int>(shifted), true);
  } else if (c >= 'a' && c <= 'f') {
    press(15 - (c - 'a'), false);  // a = S15 ... f = S10
  } else if (c >= 'A' && c <= 'F') {
    press(15 - (c - 'A'), true);
  } else if (c == '\r' || c == '\n') {
    press(12, false);
  } else if (c == 0x7F || c == 0x08) {
    // Terminals differ in which of these two bytes Backspace sends.
    press(11, false);
  } else if (c == '[' || c == ']') {
    knob(Knob::RES2, c == '[' ? -1 : 1);
  } else if (c == '{' || c == '}') {
    knob(Knob::RES1, c == '{' ? -1 : 1);
  } else if (c == 'q' || c == 'Q') {
    input.kind = Input::Kind::Quit;
  }
  // An unknown character leaves the kind at None, which apply() ignores.
  return input;
}

// Drops terminal escape sequences (arrows, function keys), whose bytes
// would otherwise read as keys: ESC [ ... final, ESC O x, ESC x.
std::string withoutEscapes(const std::string& bytes) {
  std::string keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      keys += bytes[i];
      continue;
    }
    if (i + 1 >= bytes.size()) break;
    const char kind = bytes[++i];
    // For ESC [ 1 ; 5 A the loop skips "1;5", whose bytes lie below 0x40, and stops before the
    // 'A'. Left in, that 'A' would read as a long press of S15.
    if (kind == '[') {
      while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E)) ++i;
      ++i;  // the final byte
    } else if (kind == 'O') {
      ++i;
    }
  }
  return keys;
}

// The session refers to the target without owning it. A key is held exactly while its entry in
// releaseAt_ has a value.
class LiveSession {
 public:
  LiveSession(sim::Target& target, const PlainLiveViewOptions& options) : target_(target), options_(options) {
    // The knobs start where the board has them, so the first step moves on from there.
    for (Knob knob : {Knob::RES1, Knob::RES2}) knobPosition_[index(knob)] = positionOf(knob);
  }

  int run(RawTerminal& terminal) {
    rebase(target_.now());
    for (;;) {
      // 128 plus the signal is the shell's convention: SIGINT, 2, gives 130.
      if (const int signal = terminal.stopSignal()) return 128 + signal;
      if (terminal.takeResumed()) {
        rebase(target_.now());  // no catching up on the time spent stopped
        // Forgetting the last frame forces a full redraw, since the shell has probably written on
        // the screen meanwhile.
        drawn_.clear();
      }
      const auto bytes = terminal.read(kPollInterval);
      // No value means the input has ended; an empty string just means nothing was typed.
      if (!bytes) return 0;
      for (char c : withoutEscapes(*bytes)) {
        if (!apply(decode(c))) return 0;
      }
      advance();
      draw();
    }
  }

 private:
  static std::size_t index(Knob knob) { return static_cast<std::size_t>(knob); }
  static std::size_t index(Key key) { return static_cast<std::size_t>(key); }

  int positionOf(Knob knob) const {
    // The board gives the raw reading, so the position is found by comparing; a reading that
    // matches no position counts as 0.
    const std::uint16_t raw = target_.board().knobRaw(knob);
    for (int p = 0; p < board::knobPositionCount(knob); ++p) {
      if (board::knobPositionRaw(knob, p) == raw) return p;
    }
    return 0;
  }

  // Virtual time follows the wall clock from `virtualNow` on.
  void rebase(TimeUs virtualNow) {
    wallStart_ = Clock::now();
    virtualStart_ = virtualNow;
  }

  bool apply(const Input& input) {
    board::Board& board = target_.board();
    switch (input.kind) {
      case Input::Kind::Quit:
        return false;
      case Input::Kind::Press: {
        auto& release = releaseAt_[index(input.key)];
        // Keeps the first release time, so the keyboard's auto-repeat neither presses twice nor
        // stretches the hold.
        if (release) break;  // still held from an earlier press
        board.press(target_.now(), input.key);
        release = target_.now() + (input.longPress ? kLongPressUs : kShortPressUs);
        longPress_[index(input.key)] = input.longPress;
        break;
      }
      case Input::Kind::Knob: {
        int& position = knobPosition_[index(input.knob)];
        // The knob stops at its ends instead of wrapping round.
        position = std::clamp(position + input.step, 0, board::knobPositionCount(input.knob) - 1);
        board.setKnobPosition(target_.now(), input.knob, position);
        break;
      }
      case Input::Kind::None:
        break;
    }
    return true;
  }

  // Runs the target up to the virtual time that matches the wall clock: 15 ms after a rebase at
  // 2,000,000 us the goal is 2,015,000 us.
  void advance() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - wallStart_);
    TimeUs goal = virtualStart_ + static_cast<TimeUs>(elapsed.count());
    if (goal > target_.now() + kMaxLagUs) {
      // With the target at 2.00 s and a goal of 2.35 s, the goal becomes 2.10 s, and rebasing
      // there drops the other 0.25 s for good instead of chasing it.
      goal = target_.now() + kMaxLagUs;  // the computer cannot keep up: let the board run slower
      rebase(goal);
    }
    // Releases fall due on the way, in time order.
    for (;;) {
      // Picks the earliest release that is due; of two at the same time, the lower key goes first.
      std::optional<std::size_t> next;
      for (std::size_t k = 0; k < releaseAt_.size(); ++k) {
        if (releaseAt_[k] && *releaseAt_[k] <= goal && (!next || *releaseAt_[k] < *releaseAt_[*next]))
          next = k;
      }
      if (!next) break;
      // The target must first run up to the release time, so the firmware sees the key held for
      // its full duration.
      target_.runUntil(*releaseAt_[*next]);
      target_.board().release(target_.now(), static_cast<Key>(*next));
      // Frees the key for another press; without this the loop would find the same release again
      // and not end.
      releaseAt_[*next].reset();
    }
    target_.runUntil(goal);
  }

  void draw() {
    const board::Board& board = target_.board();
    const TimeUs now = target_.now();
    const board::DisplayState shown = board.display(now);
    std::ostringstream frame;
    frame << "calcsim: the calculator on the virtual board (" << target_.kind() << "), real time\n\n";
    for (const std::string& line : drawDigits(shown, options_.color)) frame << "    " << line << '\n';
    frame << '\n';
    char time[32];
    // The integer division cuts to tenths, 12,345,678 us giving 12.3, so the text can stay equal
    // between passes and draw() can skip the write.
    std::snprintf(time, sizeof time, "%.1f s", static_cast<double>(now / 100'000) / 10.0);
    const double hz = board.toneHz();
    frame << "    \"" << scenario::describeDisplay(shown) << "\"    tone "
          << (hz > 0.0 ? scenario::formatNumber(hz, 2) + " Hz" : std::string("off")) << "    t = " << time
          << '\n';
    for (Knob knob : {Knob::RES1, Knob::RES2}) {
      frame << "    " << board::knobName(knob) << " position " << knobPosition_[index(knob)] << " (raw "
            << board.knobRaw(knob) << ")";
    }
    frame << "\n    held:";
    for (std::size_t k = 0; k < releaseAt_.size(); ++k) {
      if (releaseAt_[k])
        frame << ' ' << board::keyName(static_cast<Key>(k)) << (longPress_[k] ? " (long)" : "");
    }
    frame << "\n\n    0-9 S0-S9   a-f S15-S10   Enter S12   Backspace S11   Shift: long press\n"
          << "    [ ] RES2   { } RES1   q quit\n";
    if (target_.halted()) frame << "\n    the processor has halted: " << target_.haltReason() << '\n';

    std::string text = frame.str();
    if (text == drawn_) return;
    drawn_ = text;
    // Writes over the old frame from the top left instead of clearing first, which would flicker.
    // Each line erases its own remainder, and the last sequence erases anything below.
    std::string out = "\x1b[H";
    // Relies on the frame ending in a newline: without one, find() would give npos and start would
    // wrap to 0.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      out += text.substr(start, end - start) + "\x1b[K\n";
      start = end + 1;
    }
    out += "\x1b[J";
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, out.data(), out.size());
  }

  sim::Target& target_;
  PlainLiveViewOptions options_;
  Clock::time_point wallStart_;
  TimeUs virtualStart_ = 0;
  // In virtual time, indexed by key.
  std::array<std::optional<TimeUs>, board::kKeyCount> releaseAt_{};
  // Meaningful just while the key is held; used for the "(long)" label.
  std::array<bool, board::kKeyCount> longPress_{};
  std::array<int, 2> knobPosition_{};
  std::string drawn_;
};

// Hides the cursor and clears the screen; shows the cursor again after.
class ScreenGuard {
 public:
  ScreenGuard() { put("\x1b[?25l\x1b[2J\x1b[H"); }
  ~ScreenGuard() { put("\x1b[0m\x1b[?25h\n"); }
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  static void put(std::string_view text) {
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
  }
};

}  // namespace

int runPlainLiveView(sim::Target& target, const PlainLiveViewOptions& options) {
  // The order matters: without a terminal this throws before any escape sequence is written. On
  // the way out the screen is restored first, then the terminal's settings.
  RawTerminal terminal;
  const ScreenGuard screen;
  LiveSession session(target, options);
  return session.run(terminal);
}

}  // namespace calcsim
