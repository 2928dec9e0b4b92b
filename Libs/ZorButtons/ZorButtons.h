// Keypad scanner: reads all sixteen keys once per service tick and debounces
// each press on its own.
#ifndef ZORBUTTONS_H
#define ZORBUTTONS_H

#include <stdbool.h>
#include <stdint.h>

#include "main.h"

#ifdef __cplusplus
extern "C" {
#endif

// Uninterrupted low readings before a key counts as pressed (ticks).
#define ZORBUTTONS_DEBOUNCETIME 25
#define ZORBUTTONS_BUTTONAMOUNT 16

typedef struct {
  GPIO_TypeDef* LINE_GPIO_PORT;  // column line (matrix key) or own line (direct key)
  const uint16_t LINE_GPIO_PIN;
  const uint8_t rowNumber;   // 0..2: IC3 address of the matrix row; 3: direct key
  const uint8_t buttonCode;  // 0..15, the entry's index
  uint16_t pressedTime;      // low readings so far, capped at ZORBUTTONS_DEBOUNCETIME
  bool isPressed;            // debounced state
} ZorButtonStruct;

extern ZorButtonStruct zorButtonArray[ZORBUTTONS_BUTTONAMOUNT];

void ZORBUTTONS_checkButtons(uint8_t dt);

#ifdef __cplusplus
}
static_assert(sizeof(ZorButtonStruct) == sizeof(void*) + 8, "ZorButtonStruct layout");
#endif

#endif  // ZORBUTTONS_H
