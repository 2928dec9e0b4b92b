// The terminal in full-screen mode (ncurses), for as long as the object
// lives: set up on construction, back to how it was on destruction, also
// when an exception unwinds through it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace terminal {

class CursesScreen {
 public:
  enum Color : short { kLit = 1, kUnlit, kAccent, kLabel, kAlarm, kTitle, kGood };

  // Throws std::runtime_error with the reason when standard input and output
  // are not a terminal, or the terminal type is unknown.
  explicit CursesScreen(bool ascii);
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;
  ~CursesScreen();

  // Draws with Unicode block characters (UTF-8 terminal and not asked for ASCII).
  bool unicode() const { return unicode_; }
  bool colors() const { return colors_; }
  // What puts this terminal back in a hurry (for a crash handler).
  std::string restoreSequence() const;

  // Waits until a key is typed or `timeout` has passed.
  void waitForInput(std::chrono::milliseconds timeout) const;
  // The next typed key as a character or an InputKey, or -1 when none is waiting.
  int readKey();

 private:
  struct Terminal;
  std::unique_ptr<Terminal> terminal_;
  std::string previousLocale_;
  bool unicode_ = false;
  bool colors_ = false;
};

}  // namespace terminal
