/*
 * Runs the calculator and menu screens the way a main loop would, one call per pass, and feeds
 * them key events. Taps, holds, key strings and idle time all come down to pass(), which calls the
 * current screen, follows the screen it returns and moves the clock on. The key map check is built
 * on top: it replays a preparation for each pair of key and state and compares the answer with a
 * rule list.
 */
#include "ScreenLoop.h"

#include "CalcScreen.h"
#include "MenuScreen.h"

std::string keyName(ButtonCode key) {
  // The index in ALL_KEYS is the number in the key's name; a value that is not a single key falls
  // through to its plain number.
  for (size_t i = 0; i < std::size(ALL_KEYS); i++) {
    if (ALL_KEYS[i] == key) return "S" + std::to_string(i);
  }
  return "keys " + std::to_string(key);
}

std::string stateName(ButtonState state) {
  switch (state) {
    case BUTTON_UNPRESSED:
      return "unpressed";
    case BUTTON_PRESSING:
      return "pressing";
    case BUTTON_PRESSED:
      return "pressed";
    case BUTTON_LONGPRESSING:
      return "long pressing";
    case BUTTON_LONGPRESSED:
      return "long pressed";
  }
  return "state " + std::to_string(state);
}

Screen ScreenLoop::pass(ButtonCode key, ButtonState state) {
  ButtonEvent slot{key, state};
  fakes::clearWritten();
  Screen next = current_;
  if (current_ == CALC_SCREEN) {
    next = CalcScreen(prev_, &slot);
    // The checks apply only if the calculator stays, because on the call that hands over to the
    // menu no mode runs. 0x0F stands for all four digits written in this pass, and the slot must
    // be emptied so that an event cannot act twice.
    if (next == CALC_SCREEN) {
      EXPECT_EQ(fakes::written(), 0x0F) << "the mode left digits unwritten";
      EXPECT_EQ(slot.code, NO_KEY) << "the mode left " << keyName(key) << " " << stateName(state)
                                   << " in the slot";
    }
  } else if (current_ == MENU_SCREEN) {
    next = MenuScreen(prev_, &slot);
  } else {
    ADD_FAILURE() << "no screen to run";
  }
  // The next call is told which screen ran just before it. That differs from the current screen
  // only on the first call after a change, which is how a screen can tell that it was just
  // entered.
  prev_ = current_;
  current_ = next;
  // The clock moves after the call, so the screen sees the time at which the pass began.
  fakes::setTick(fakes::tick() + PASS_MS);
  return next;
}

void ScreenLoop::tap(ButtonCode key) {
  pass(key, BUTTON_PRESSING);
  pass(key, BUTTON_PRESSED);
}

void ScreenLoop::hold(ButtonCode key) {
  pass(key, BUTTON_PRESSING);
  pass(key, BUTTON_LONGPRESSING);
  pass(key, BUTTON_LONGPRESSED);
}

void ScreenLoop::play(const Keymap& keymap, const std::string& symbols) {
  for (char symbol : symbols) {
    bool known = false;
    for (const KeyStroke& stroke : keymap) {
      if (stroke.symbol != symbol) continue;
      stroke.held ? hold(stroke.key) : tap(stroke.key);
      known = true;
      break;
    }
    if (!known) ADD_FAILURE() << "no key for '" << symbol << "'";
  }
}

void ScreenLoop::idle(uint32_t ms) {
  const uint32_t end = fakes::tick() + ms;
  while (fakes::tick() < end) pass();
}

// Each combination starts from a fresh state, so no answer depends on the keys tried earlier.
// `prepare` must leave the sound settings at their defaults, because the expected tones are fixed.
void expectKeyMap(const std::function<void(ScreenLoop&)>& prepare, const std::vector<KeyRule>& rules) {
  for (ButtonCode key : ALL_KEYS) {
    for (ButtonState state : REPORTED_STATES) {
      fakes::reset();
      ScreenLoop loop;
      prepare(loop);
      fakes::takeBeeps();
      const std::string before = fakes::shown();
      loop.pass(key, state);

      Answer answer = Answer::NONE;
      for (const KeyRule& rule : rules) {
        // The search stops at the first match, so a narrow rule has to stand before a broad one.
        if ((rule.keys & key) != 0 && rule.state == state) {
          answer = rule.answer;
          break;
        }
      }
      std::vector<fakes::Beep> expected;
      if (answer == Answer::ACTIVE) expected.push_back({500.0F, 100});
      if (answer == Answer::INACTIVE) expected.push_back({250.0F, 100});
      const std::string event = keyName(key) + " " + stateName(state);
      EXPECT_EQ(fakes::takeBeeps(), expected) << event;
      // An active key may or may not change the display, so there only the beep is checked.
      if (answer != Answer::ACTIVE) {
        EXPECT_EQ(fakes::shown(), before) << event;
      }
    }
  }
}
