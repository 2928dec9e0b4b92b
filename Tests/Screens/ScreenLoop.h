// Runs the calculator and menu screens the way the main loop does, one pass
// at a time, with the fakes of ScreenFakes standing in for the rest.
#ifndef TESTS_SCREENS_SCREENLOOP_H
#define TESTS_SCREENS_SCREENLOOP_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ButtonDispatcher.h"
#include "ScreenFakes.h"
#include "main.h"

constexpr ButtonCode NO_KEY = static_cast<ButtonCode>(0);
constexpr ButtonCode ALL_KEYS[] = {BUTTON_S0,  BUTTON_S1,  BUTTON_S2,  BUTTON_S3, BUTTON_S4,  BUTTON_S5,
                                   BUTTON_S6,  BUTTON_S7,  BUTTON_S8,  BUTTON_S9, BUTTON_S10, BUTTON_S11,
                                   BUTTON_S12, BUTTON_S13, BUTTON_S14, BUTTON_S15};
constexpr ButtonState REPORTED_STATES[] = {BUTTON_PRESSING, BUTTON_PRESSED, BUTTON_LONGPRESSING,
                                           BUTTON_LONGPRESSED};

std::string keyName(ButtonCode key);
std::string stateName(ButtonState state);

// A symbol of a key sequence: the key, tapped or held.
struct KeyStroke {
  char symbol;
  ButtonCode key;
  bool held;
};
using Keymap = std::vector<KeyStroke>;

class ScreenLoop {
 public:
  static constexpr uint32_t PASS_MS = 6;  // the 5 ms pause plus the screen's work

  // Starts as the greeting hands over to the calculator.
  ScreenLoop() = default;

  // One pass with `key` in `state` in the slot (none by default). Checks what
  // every calculator call promises: all four digits written, slot consumed.
  Screen pass(ButtonCode key = NO_KEY, ButtonState state = BUTTON_UNPRESSED);

  // The events of a short press (begun, ended) and of a long press (begun,
  // long press begun, ended), each in a pass of its own.
  void tap(ButtonCode key);
  void hold(ButtonCode key);

  // Taps or holds the key of each symbol in turn.
  void play(const Keymap& keymap, const std::string& symbols);

  // Passes until `ms` have gone by.
  void idle(uint32_t ms);

  Screen current() const { return current_; }

 private:
  Screen current_ = CALC_SCREEN;
  Screen prev_ = HELLO_SCREEN;
};

// How a screen answers one event.
enum class Answer { NONE, ACTIVE, INACTIVE };

struct KeyRule {
  uint16_t keys;  // a set of key codes
  ButtonState state;
  Answer answer;
};

// For every key in every reported state, starting each time from power-up
// and what `prepare` does: one beep in the tone the first matching rule
// gives, or silence where no rule matches; and where the key does not act
// (silent or inactive tone), the display unchanged.
void expectKeyMap(const std::function<void(ScreenLoop&)>& prepare, const std::vector<KeyRule>& rules);

// Every test starts from power-up with the greeting just over.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { fakes::reset(); }

  // The first calculator pass with RES2 at `position`; its beeps are dropped.
  void enter(uint8_t position) {
    fakes::setSelector(position);
    loop.pass();
    fakes::takeBeeps();
  }

  ScreenLoop loop;
};

#endif  // TESTS_SCREENS_SCREENLOOP_H
