// The calculator screen: follows the mode selector RES2, marks the mode with
// a decimal point and runs binary, decimal or hexadecimal mode.
#include "CalcScreen.h"

#include <stddef.h>
#include <stdio.h>

#include "Adc.h"
#include "Buzzer.h"
#include "ZorDisplay.h"

extern "C" {
// The selected mode, and the mode whose function ran on the previous call
// (0xFF on the first call after another screen). Only CalcScreen writes them;
// the mode functions compare prevCalcMode with their own mode to know that
// they have just been entered.
enum : uint8_t { CALCMODE_BIN = 0, CALCMODE_DEC = 1, CALCMODE_HEX = 2 } calcMode = CALCMODE_BIN,
                                                                     prevCalcMode = CALCMODE_BIN;
}

static_assert(sizeof(calcMode) == 1 && sizeof(prevCalcMode) == 1, "the modes are one byte each");
static_assert(sizeof(CalcBinOperator) == 1 && sizeof(CalcDecOperator) == 1 && sizeof(CalcHexOperator) == 1,
              "operators are one byte");

namespace {

using CalcMode = decltype(calcMode);

// prevCalcMode after an entry from another screen: no mode has run, and no
// mode point is lit (the display ignores a point index above 3).
constexpr CalcMode CALCMODE_ENTERED = static_cast<CalcMode>(0xFF);

// Position of RES2 that opens the menu.
constexpr uint8_t CALCSCREEN_MENUPOS = 3;

constexpr int16_t CALCDEC_MAX = 9999;
constexpr int16_t CALCDEC_MIN = -9999;
constexpr int32_t CALCDEC_ENTRYMODULUS = 10000;

constexpr ButtonCode complementOf(ButtonCode keys) {
  return static_cast<ButtonCode>(static_cast<uint16_t>(~static_cast<uint16_t>(keys)));
}

// A key and what it stands for in a mode: a digit value or an operator.
template <typename Value>
struct KeyMeaning {
  ButtonCode key;
  Value value;
};

template <typename Value, size_t N>
constexpr ButtonCode keysOf(const KeyMeaning<Value> (&table)[N]) {
  uint16_t keys = 0;
  for (const KeyMeaning<Value>& entry : table) keys = static_cast<uint16_t>(keys | entry.key);
  return static_cast<ButtonCode>(keys);
}

// The meaning of the event's key; callers have checked that the key is in the table.
template <typename Value, size_t N>
constexpr Value meaningOf(const KeyMeaning<Value> (&table)[N], ButtonCode key) {
  for (const KeyMeaning<Value>& entry : table) {
    if ((entry.key & key) != 0) return entry.value;
  }
  return table[0].value;
}

constexpr KeyMeaning<uint8_t> decimalDigits[] = {
    {BUTTON_S0, 0}, {BUTTON_S1, 1}, {BUTTON_S2, 2}, {BUTTON_S3, 3}, {BUTTON_S4, 4},
    {BUTTON_S5, 5}, {BUTTON_S6, 6}, {BUTTON_S7, 7}, {BUTTON_S8, 8}, {BUTTON_S9, 9}};

// In hexadecimal mode every key is a digit; the function keys count down from f.
constexpr KeyMeaning<uint8_t> hexDigits[] = {
    {BUTTON_S0, 0x0},  {BUTTON_S1, 0x1},  {BUTTON_S2, 0x2},  {BUTTON_S3, 0x3},
    {BUTTON_S4, 0x4},  {BUTTON_S5, 0x5},  {BUTTON_S6, 0x6},  {BUTTON_S7, 0x7},
    {BUTTON_S8, 0x8},  {BUTTON_S9, 0x9},  {BUTTON_S10, 0xF}, {BUTTON_S11, 0xE},
    {BUTTON_S12, 0xD}, {BUTTON_S13, 0xC}, {BUTTON_S14, 0xB}, {BUTTON_S15, 0xA}};

constexpr KeyMeaning<CalcBinOperator> binOperatorKeys[] = {
    {BUTTON_S15, CALCBIN_AND}, {BUTTON_S14, CALCBIN_OR}, {BUTTON_S13, CALCBIN_XOR}};

constexpr KeyMeaning<CalcDecOperator> decOperatorKeys[] = {{BUTTON_S15, CALCDEC_PLUS},
                                                           {BUTTON_S14, CALCDEC_MINUS},
                                                           {BUTTON_S13, CALCDEC_MULTIPLY},
                                                           {BUTTON_S10, CALCDEC_DIVIDE}};

// The bitwise operators first, then the arithmetic ones.
constexpr KeyMeaning<CalcHexOperator> hexOperatorKeys[] = {
    {BUTTON_S15, CALCHEX_AND},   {BUTTON_S14, CALCHEX_OR},   {BUTTON_S13, CALCHEX_XOR},
    {BUTTON_S7, CALCHEX_PLUS},   {BUTTON_S4, CALCHEX_MINUS}, {BUTTON_S1, CALCHEX_MULTIPLY},
    {BUTTON_S10, CALCHEX_DIVIDE}};

static_assert(keysOf(decimalDigits) == 0x2777, "the ten digit keys");
static_assert(keysOf(hexDigits) == 0xFFFF, "every key is a hexadecimal digit");

uint8_t selectorPosition() {
  // The service tick rewrites the position at any moment: one reading serves
  // the whole call.
  return *static_cast<const volatile uint8_t*>(&adcArray[RES2].currentPos);
}

void beep(uint16_t frequency) {
  BUZZER_onForTime(static_cast<float>(frequency), appSettings.buttonSoundDuration);
}

// Answers a key that acted and consumes its event.
void acceptKey(ButtonEvent* buttonEvent) {
  beep(appSettings.activeButtonSoundFrequency);
  resetButtonEvent(buttonEvent);
}

// Answers a key that has no function and consumes its event.
void refuseKey(ButtonEvent* buttonEvent) {
  beep(appSettings.inactiveButtonSoundFrequency);
  resetButtonEvent(buttonEvent);
}

void showBits(uint8_t number) {
  // The rightmost digit shows bit 0.
  for (uint8_t i = 0; i < ZORDISPLAY_DIGITAMOUNT; i++) {
    ZORDISPLAY_writeChar(static_cast<uint8_t>(ZORDISPLAY_DIGITAMOUNT - 1 - i),
                         ((number >> i) & 1U) != 0 ? '1' : '0');
  }
}

// A number from -1000 down takes five characters; it is shown in two
// four-character windows that take turns, the one with the sign first.
// `windowTimed` is false from the mode's entry until the first turn: until
// then there is no deadline to wait for, and the first long number turns at
// once. Every deadline, 0 included, is a real one after that.
void showDecimal(int16_t number, uint32_t& timeToShowLongNumber, uint8_t& longStrIndex, bool& windowTimed) {
  char buffer[6] = {};
  const int length = snprintf(buffer, sizeof buffer, "%04d", number);
  if (length <= ZORDISPLAY_DIGITAMOUNT) {
    ZORDISPLAY_writeString(buffer);
    longStrIndex = 1;
    return;
  }
  // The time since the last turn is counted modulo 2^32, like the
  // millisecond counter: a deadline that wrapped past zero while the counter
  // has not yet is not taken for one long passed.
  // The counter is read for the test and again for the new deadline.
  const uint32_t sinceLastTurn =
      HAL_GetTick() - (timeToShowLongNumber - CALCSCREEN__TIME_TO_SHOW_LONG_NUMBER);
  if (!windowTimed || sinceLastTurn > CALCSCREEN__TIME_TO_SHOW_LONG_NUMBER) {
    longStrIndex = static_cast<uint8_t>((longStrIndex + 1) % 2);
    timeToShowLongNumber = HAL_GetTick() + CALCSCREEN__TIME_TO_SHOW_LONG_NUMBER;
    windowTimed = true;
  }
  ZORDISPLAY_writeString(&buffer[longStrIndex]);
}

void showHex(uint16_t number) {
  char buffer[5] = {};
  snprintf(buffer, sizeof buffer, "%04x", static_cast<unsigned>(number));
  ZORDISPLAY_writeString(buffer);
}

}  // namespace

Screen CalcScreen(Screen prevScreen, ButtonEvent* buttonEvent) {
  if (prevScreen != CALC_SCREEN) prevCalcMode = CALCMODE_ENTERED;

  const uint8_t position = selectorPosition();
  if (position != prevCalcMode) {
    if (position >= CALCSCREEN_MENUPOS) {
      // The menu lights its own point; the event is left to the main loop.
      ZORDISPLAY_setDot(prevCalcMode, false);
      return MENU_SCREEN;
    }
    calcMode = static_cast<CalcMode>(position);
    ZORDISPLAY_setDot(prevCalcMode, false);
    ZORDISPLAY_setDot(calcMode, true);
  }

  switch (calcMode) {
    case CALCMODE_BIN:
      caclModeBin(buttonEvent);
      break;
    case CALCMODE_DEC:
      caclModeDec(buttonEvent);
      break;
    case CALCMODE_HEX:
      caclModeHex(buttonEvent);
      break;
  }
  // Only now, so that the mode function has seen the mode of the previous call.
  prevCalcMode = calcMode;
  return CALC_SCREEN;
}

void caclModeBin(ButtonEvent* buttonEvent) {
  static uint8_t number = 0;
  static uint8_t prevNumber = 0;
  static CalcBinOperator op = CALCBIN_NONE;

  if (prevCalcMode != CALCMODE_BIN) {
    number = 0;
    prevNumber = 0;
    op = CALCBIN_NONE;
  }

  constexpr ButtonCode digitButtonCodes = BUTTON_S0 | BUTTON_S1;
  constexpr ButtonCode operationButtonCodes = BUTTON_S11 | BUTTON_S12 | BUTTON_S13 | BUTTON_S14 | BUTTON_S15;
  constexpr ButtonCode ignoreButtonCodes = complementOf(digitButtonCodes | operationButtonCodes);

  if (isButtonEvent(buttonEvent, digitButtonCodes, BUTTON_PRESSING)) {
    const uint8_t bit = isButtonEvent(buttonEvent, BUTTON_S1, BUTTON_PRESSING) ? 1 : 0;
    number = static_cast<uint8_t>((number << 1) | bit);
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, keysOf(binOperatorKeys), BUTTON_PRESSING)) {
    prevNumber = executeBinOperator(op, prevNumber, number);
    number = 0;
    op = meaningOf(binOperatorKeys, buttonEvent->code);
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, BUTTON_S12, BUTTON_PRESSING)) {
    number = executeBinOperator(op, prevNumber, number);
    prevNumber = 0;
    op = CALCBIN_NONE;
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, BUTTON_S11, BUTTON_PRESSING)) {
    number = 0;
    prevNumber = 0;
    op = CALCBIN_NONE;
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, ignoreButtonCodes, BUTTON_PRESSING)) refuseKey(buttonEvent);
  resetButtonEvent(buttonEvent);

  showBits(number);
}

void caclModeDec(ButtonEvent* buttonEvent) {
  static int16_t number = 0;
  static int16_t prevNumber = 0;
  static CalcDecOperator op = CALCDEC_NONE;
  static uint32_t timeToShowLongNumber = 0;
  static uint8_t longStrIndex = 1;
  static bool windowTimed = false;

  if (prevCalcMode != CALCMODE_DEC) {
    number = 0;
    prevNumber = 0;
    op = CALCDEC_NONE;
    timeToShowLongNumber = 0;
    longStrIndex = 1;
    windowTimed = false;
  }

  constexpr ButtonCode digitButtonCodes = keysOf(decimalDigits);
  constexpr ButtonCode operationButtonCodes =
      BUTTON_S10 | BUTTON_S11 | BUTTON_S12 | BUTTON_S13 | BUTTON_S14 | BUTTON_S15;
  constexpr ButtonCode ignoreButtonCodes = complementOf(digitButtonCodes | operationButtonCodes);

  if (isButtonEvent(buttonEvent, digitButtonCodes, BUTTON_PRESSING)) {
    // The remainder keeps the sign of number * 10, so a negative entry stays negative.
    const int32_t shifted = static_cast<int32_t>(number) * 10 % CALCDEC_ENTRYMODULUS;
    number = static_cast<int16_t>(shifted + meaningOf(decimalDigits, buttonEvent->code));
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, BUTTON_S11, BUTTON_PRESSING)) {
    number = 0;
    prevNumber = 0;
    op = CALCDEC_NONE;
    acceptKey(buttonEvent);
  }
  // Operators act when a held key is released; a short press is not one.
  if (isButtonEvent(buttonEvent, keysOf(decOperatorKeys), BUTTON_LONGPRESSED)) {
    prevNumber = executeDecOperator(op, prevNumber, number);
    number = 0;
    op = meaningOf(decOperatorKeys, buttonEvent->code);
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, BUTTON_S12, BUTTON_PRESSING)) {
    number = executeDecOperator(op, prevNumber, number);
    prevNumber = 0;
    op = CALCDEC_NONE;
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, ignoreButtonCodes, BUTTON_PRESSING)) refuseKey(buttonEvent);
  resetButtonEvent(buttonEvent);

  showDecimal(number, timeToShowLongNumber, longStrIndex, windowTimed);
}

void caclModeHex(ButtonEvent* buttonEvent) {
  static uint16_t number = 0;
  static uint16_t prevNumber = 0;
  static CalcHexOperator op = CALCHEX_NONE;

  if (prevCalcMode != CALCMODE_HEX) {
    number = 0;
    prevNumber = 0;
    op = CALCHEX_NONE;
  }

  constexpr ButtonCode allButtonCodes = keysOf(hexDigits);

  // A digit is a short press, taken at the release; functions act once the
  // hold passes the long-press time, with the key still down.
  if (isButtonEvent(buttonEvent, allButtonCodes, BUTTON_PRESSED)) {
    number = static_cast<uint16_t>((number << 4) | meaningOf(hexDigits, buttonEvent->code));
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, BUTTON_S11, BUTTON_LONGPRESSING)) {
    number = 0;
    prevNumber = 0;
    op = CALCHEX_NONE;
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, keysOf(hexOperatorKeys), BUTTON_LONGPRESSING)) {
    prevNumber = executeHexOperator(op, prevNumber, number);
    number = 0;
    op = meaningOf(hexOperatorKeys, buttonEvent->code);
    acceptKey(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, BUTTON_S12, BUTTON_LONGPRESSING)) {
    number = executeHexOperator(op, prevNumber, number);
    prevNumber = 0;
    op = CALCHEX_NONE;
    acceptKey(buttonEvent);
  }
  resetButtonEvent(buttonEvent);

  showHex(number);
}

uint8_t executeBinOperator(CalcBinOperator op, uint8_t n1, uint8_t n2) {
  switch (op) {
    case CALCBIN_AND:
      return static_cast<uint8_t>(n1 & n2);
    case CALCBIN_OR:
      return static_cast<uint8_t>(n1 | n2);
    case CALCBIN_XOR:
      return static_cast<uint8_t>(n1 ^ n2);
    case CALCBIN_NONE:
      break;
  }
  return n2;
}

int16_t executeDecOperator(CalcDecOperator op, int16_t n1, int16_t n2) {
  // Wide enough for every product and quotient of two 16-bit operands.
  int32_t result = n2;
  switch (op) {
    case CALCDEC_PLUS:
      result = static_cast<int32_t>(n1) + n2;
      break;
    case CALCDEC_MINUS:
      result = static_cast<int32_t>(n1) - n2;
      break;
    case CALCDEC_MULTIPLY:
      result = static_cast<int32_t>(n1) * n2;
      break;
    case CALCDEC_DIVIDE:
      result = n2 != 0 ? static_cast<int32_t>(n1) / n2 : 0;
      break;
    case CALCDEC_NONE:
      break;
  }
  if (result > CALCDEC_MAX) result = CALCDEC_MAX;
  if (result < CALCDEC_MIN) result = CALCDEC_MIN;
  return static_cast<int16_t>(result);
}

uint16_t executeHexOperator(CalcHexOperator op, uint16_t n1, uint16_t n2) {
  // Unsigned 32-bit arithmetic: 16-bit operands would be promoted to int, and
  // 0xFFFF * 0xFFFF overflows int.
  const uint32_t a = n1;
  const uint32_t b = n2;
  switch (op) {
    case CALCHEX_AND:
      return static_cast<uint16_t>(a & b);
    case CALCHEX_OR:
      return static_cast<uint16_t>(a | b);
    case CALCHEX_XOR:
      return static_cast<uint16_t>(a ^ b);
    case CALCHEX_PLUS:
      return static_cast<uint16_t>(a + b);
    case CALCHEX_MINUS:
      return static_cast<uint16_t>(a - b);
    case CALCHEX_MULTIPLY:
      return static_cast<uint16_t>(a * b);
    case CALCHEX_DIVIDE:
      return static_cast<uint16_t>(b != 0 ? a / b : 0);
    case CALCHEX_NONE:
      break;
  }
  return n2;
}
