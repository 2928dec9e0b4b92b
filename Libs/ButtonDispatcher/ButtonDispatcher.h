// Button dispatcher: turns the scanner's debounced key flags into key events
// (press begun, short press ended, long press begun, long press ended).
#ifndef BUTTONDISPATCHER_H
#define BUTTONDISPATCHER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ZorButtons.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BUTTONDISPATCHER_PRESSTIME 1
#define BUTTONDISPATCHER_LONGPRESSTIME 1000
#define BUTTONDISPATCHER_BUTTONAMOUNT 16

// One bit per key; the bit is the key's index in buttonArray. A set of keys
// is the bitwise OR of their codes.
typedef enum : uint16_t {
  BUTTON_S7 = 0x0001,
  BUTTON_S8 = 0x0002,
  BUTTON_S9 = 0x0004,
  BUTTON_S15 = 0x0008,
  BUTTON_S4 = 0x0010,
  BUTTON_S5 = 0x0020,
  BUTTON_S6 = 0x0040,
  BUTTON_S14 = 0x0080,
  BUTTON_S1 = 0x0100,
  BUTTON_S2 = 0x0200,
  BUTTON_S3 = 0x0400,
  BUTTON_S13 = 0x0800,
  BUTTON_S10 = 0x1000,
  BUTTON_S0 = 0x2000,
  BUTTON_S11 = 0x4000,
  BUTTON_S12 = 0x8000
} ButtonCode;

// One bit per state, so that a set of states is a bitwise OR too.
typedef enum : uint8_t {
  BUTTON_UNPRESSED = 1,
  BUTTON_PRESSING = 2,
  BUTTON_PRESSED = 4,
  BUTTON_LONGPRESSING = 8,
  BUTTON_LONGPRESSED = 16
} ButtonState;

typedef struct {
  ButtonCode code;    // the key; 0 in a consumed event
  ButtonState state;  // the state just entered; BUTTON_UNPRESSED when consumed
} ButtonEvent;

typedef void (*ButtonCallbackFunction)(ButtonEvent event);

typedef struct {
  const ButtonCode code;
  const ZorButtonStruct* buttonSource;
  ButtonState state;
  ButtonState prevState;  // the state last reported
  uint16_t pressingTime;  // ticks isPressed has been true, saturating
} ButtonStruct;

extern ButtonStruct buttonArray[BUTTONDISPATCHER_BUTTONAMOUNT];

void BUTTONDISPATCHER_updateButtonsState(uint8_t dt);
void BUTTONDISPATCHER_setCallbackFunction(ButtonCallbackFunction newCallback);
bool isButtonEvent(ButtonEvent* event, ButtonCode code, ButtonState state);
void resetButtonEvent(ButtonEvent* event);

#ifdef __cplusplus
}

// Sets of keys and of states keep their types when combined.
constexpr ButtonCode operator|(ButtonCode a, ButtonCode b) {
  return static_cast<ButtonCode>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
constexpr ButtonState operator|(ButtonState a, ButtonState b) {
  return static_cast<ButtonState>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

static_assert(sizeof(ButtonCode) == 2, "ButtonCode is sixteen bits wide");
static_assert(sizeof(ButtonState) == 1, "ButtonState is eight bits wide");
static_assert(sizeof(ButtonEvent) == 4, "ButtonEvent: code, then state");
static_assert(offsetof(ButtonEvent, state) == 2, "ButtonEvent: code, then state");
static_assert(offsetof(ButtonStruct, state) == 2 * sizeof(void*), "ButtonStruct layout");
static_assert(offsetof(ButtonStruct, pressingTime) == 2 * sizeof(void*) + 2, "ButtonStruct layout");
#endif

#endif  // BUTTONDISPATCHER_H
