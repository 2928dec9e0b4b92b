// The calculator screen: follows the mode selector and runs binary,
// decimal or hexadecimal mode.
#ifndef CALCSCREEN_H
#define CALCSCREEN_H

#include <stdint.h>

#include "ButtonDispatcher.h"
#include "main.h"

#ifdef __cplusplus
extern "C" {
#endif

// How long one window of a five-character decimal number stays on display (ms).
#define CALCSCREEN__TIME_TO_SHOW_LONG_NUMBER 500

typedef enum : uint8_t { CALCBIN_NONE = 0, CALCBIN_AND = 1, CALCBIN_OR = 2, CALCBIN_XOR = 3 } CalcBinOperator;

typedef enum : uint8_t {
  CALCDEC_NONE = 0,
  CALCDEC_PLUS = 1,
  CALCDEC_MINUS = 2,
  CALCDEC_MULTIPLY = 3,
  CALCDEC_DIVIDE = 4
} CalcDecOperator;

typedef enum : uint8_t {
  CALCHEX_NONE = 0,
  CALCHEX_AND = 1,
  CALCHEX_OR = 2,
  CALCHEX_XOR = 3,
  CALCHEX_PLUS = 4,
  CALCHEX_MINUS = 5,
  CALCHEX_MULTIPLY = 6,
  CALCHEX_DIVIDE = 7
} CalcHexOperator;

Screen CalcScreen(Screen prevScreen, ButtonEvent* buttonEvent);
void caclModeBin(ButtonEvent* buttonEvent);
void caclModeDec(ButtonEvent* buttonEvent);
void caclModeHex(ButtonEvent* buttonEvent);
uint8_t executeBinOperator(CalcBinOperator op, uint8_t n1, uint8_t n2);
int16_t executeDecOperator(CalcDecOperator op, int16_t n1, int16_t n2);
uint16_t executeHexOperator(CalcHexOperator op, uint16_t n1, uint16_t n2);

#ifdef __cplusplus
}
#endif

#endif  // CALCSCREEN_H
