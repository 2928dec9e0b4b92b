/*
 * Switches the terminal on standard input and output to ncurses full-screen mode and turns typed
 * keys into the codes the live view uses. The constructor sets the locale, opens the curses screen
 * and then applies the input modes and colours; the destructor undoes this in reverse order. In
 * between, waitForInput() waits without consuming anything and readKey() takes one key at a time.
 */
#include "CursesScreen.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "KeyBindings.h"

namespace terminal {

struct CursesScreen::Terminal {
  SCREEN* screen = nullptr;
};

CursesScreen::CursesScreen(bool ascii) : terminal_(std::make_unique<Terminal>()) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw std::runtime_error("the live view needs a terminal on standard input and output");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    throw std::runtime_error("the live view needs TERM to name the terminal type");
  }
  // Only the character type: numbers keep their '.' whatever the language.
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale() call may overwrite the string this one returned.
  previousLocale_ = previous != nullptr ? previous : "C";
  // newterm() and nl_langinfo() go by the locale in force, so this has to come before both.
  std::setlocale(LC_CTYPE, "");
  unicode_ = !ascii && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  terminal_->screen = newterm(nullptr, stdout, stdin);
  if (terminal_->screen == nullptr) {
    // A constructor that throws gets no destructor call, so the locale is put back here.
    std::setlocale(LC_CTYPE, previousLocale_.c_str());
    throw std::runtime_error(std::string("the terminal type '") + term + "' is unknown");
  }
  set_term(terminal_->screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Makes getch() return ERR at once when nothing is typed, which readKey() passes on as -1.
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  colors_ = has_colors();
  if (colors_) {
    start_color();
    use_default_colors();
    init_pair(kLit, COLOR_RED, -1);
    init_pair(kUnlit, COLORS > 8 ? 8 : COLOR_BLACK, -1);
    init_pair(kAccent, COLOR_YELLOW, -1);
    init_pair(kLabel, COLOR_CYAN, -1);
    init_pair(kAlarm, COLOR_WHITE, COLOR_RED);
    init_pair(kTitle, COLOR_BLACK, COLOR_CYAN);
    init_pair(kGood, COLOR_GREEN, -1);
  }
}

CursesScreen::~CursesScreen() {
  endwin();
  delscreen(terminal_->screen);
  std::setlocale(LC_CTYPE, previousLocale_.c_str());
}

std::string CursesScreen::restoreSequence() const {
  std::string sequence;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* value = tigetstr(const_cast<char*>(name));
    // tigetstr() gives null for a capability the terminal lacks and -1 for a name that is no
    // string capability; both are left out.
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) sequence += value;
  }
  return sequence + "\r\n";
}

void CursesScreen::waitForInput(std::chrono::milliseconds timeout) const {
  struct pollfd input {};
  input.fd = STDIN_FILENO;
  input.events = POLLIN;
  poll(&input, 1, static_cast<int>(timeout.count()));
}

int CursesScreen::readKey() {
  const int key = getch();
  switch (key) {
    case ERR:
      return -1;
    case KEY_ENTER:
      return live::kInputEnter;
    case KEY_BACKSPACE:
      return live::kInputBackspace;
    case KEY_LEFT:
      return live::kInputLeft;
    case KEY_RIGHT:
      return live::kInputRight;
    case KEY_UP:
      return live::kInputUp;
    case KEY_DOWN:
      return live::kInputDown;
    case KEY_RESIZE:
      return live::kInputRedraw;
    default:
      break;
  }
  // Curses codes without a case above, such as function keys, become 0, so that -1 keeps meaning
  // "no key waiting".
  return key >= 0 && key < 256 ? key : 0;
}

}  // namespace terminal
