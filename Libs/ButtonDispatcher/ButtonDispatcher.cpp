// Button dispatcher. Each key follows its scanner entry's debounced flag
// through a small state machine, timed in ticks, and every state a key enters
// (other than idle) is reported once through the registered callback:
// a short press as PRESSING then PRESSED, a long press as PRESSING,
// LONGPRESSING, then LONGPRESSED.
#include "ButtonDispatcher.h"

// Entry i follows scanner entry i; its code is bit i (the keypad layout is
// in ZorButtons.cpp).
ButtonStruct buttonArray[BUTTONDISPATCHER_BUTTONAMOUNT] = {
    {BUTTON_S7, &zorButtonArray[0], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S8, &zorButtonArray[1], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S9, &zorButtonArray[2], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S15, &zorButtonArray[3], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S4, &zorButtonArray[4], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S5, &zorButtonArray[5], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S6, &zorButtonArray[6], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S14, &zorButtonArray[7], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S1, &zorButtonArray[8], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S2, &zorButtonArray[9], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S3, &zorButtonArray[10], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S13, &zorButtonArray[11], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S10, &zorButtonArray[12], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S0, &zorButtonArray[13], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S11, &zorButtonArray[14], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
    {BUTTON_S12, &zorButtonArray[15], BUTTON_UNPRESSED, BUTTON_UNPRESSED, 0},
};

static_assert(BUTTONDISPATCHER_BUTTONAMOUNT == ZORBUTTONS_BUTTONAMOUNT, "one state machine per scanned key");

namespace {

ButtonCallbackFunction callback = nullptr;

constexpr uint16_t kPressingTimeMax = 0xFFFF;

// Saturates instead of wrapping: a key held for 65.5 s must not look as if
// it had been let go and pressed again.
uint16_t heldTime(uint16_t pressingTime, uint8_t dt) {
  const uint32_t sum = static_cast<uint32_t>(pressingTime) + dt;
  return static_cast<uint16_t>(sum > kPressingTimeMax ? kPressingTimeMax : sum);
}

ButtonState nextState(ButtonState state, uint16_t pressingTime) {
  switch (state) {
    case BUTTON_UNPRESSED:
      return pressingTime > BUTTONDISPATCHER_PRESSTIME ? BUTTON_PRESSING : state;
    case BUTTON_PRESSING:
      if (pressingTime == 0) return BUTTON_PRESSED;
      return pressingTime > BUTTONDISPATCHER_LONGPRESSTIME ? BUTTON_LONGPRESSING : state;
    case BUTTON_LONGPRESSING:
      return pressingTime == 0 ? BUTTON_LONGPRESSED : state;
    case BUTTON_PRESSED:
    case BUTTON_LONGPRESSED:
      return BUTTON_UNPRESSED;
  }
  return BUTTON_UNPRESSED;
}

// The return to idle is silent; a state that lasts is reported only once,
// because prevState then already holds it.
void reportIfNew(ButtonStruct& button) {
  if (button.state == button.prevState || button.state == BUTTON_UNPRESSED) return;
  if (callback != nullptr) callback(ButtonEvent{button.code, button.state});
  button.prevState = button.state;
}

}  // namespace

// A key at rest (idle, released, no time counted) stays as it is and reports
// nothing: it is passed over.
void BUTTONDISPATCHER_updateButtonsState(uint8_t dt) {
  for (ButtonStruct& button : buttonArray) {
    if (button.state == BUTTON_UNPRESSED && button.pressingTime == 0 && !button.buttonSource->isPressed)
      continue;
    button.pressingTime = button.buttonSource->isPressed ? heldTime(button.pressingTime, dt) : 0;
    button.state = nextState(button.state, button.pressingTime);
    reportIfNew(button);
  }
}

void BUTTONDISPATCHER_setCallbackFunction(ButtonCallbackFunction newCallback) {
  callback = newCallback;
}

bool isButtonEvent(ButtonEvent* event, ButtonCode code, ButtonState state) {
  return (event->code & code) != 0 && (event->state & state) != 0;
}

void resetButtonEvent(ButtonEvent* event) {
  event->code = static_cast<ButtonCode>(0);
  event->state = BUTTON_UNPRESSED;
}
