/*
 * Keeps the display, beeps, settings, selectors and clock in plain variables, so the screen code
 * runs without hardware. The screens write through the C functions, and the tests set up and read
 * the same variables through the fakes namespace. This state is global and outlives a test, so
 * reset() has to run before each independent scenario. Time stands still until setTick() moves it.
 */
#include "ScreenFakes.h"

#include "Adc.h"
#include "ButtonDispatcher.h"
#include "Buzzer.h"
#include "ZorDisplay.h"
#include "main.h"

namespace {

constexpr AppSettings defaultSettings = {100, 500, 250};

char digits[ZORDISPLAY_DIGITAMOUNT];
bool dots[ZORDISPLAY_DIGITAMOUNT];
uint8_t writtenMask;
std::vector<fakes::Beep> beeps;
uint32_t now;

// Takes a signed value so that a step below zero arrives as a negative number and becomes 0; cast
// to uint16_t first, -20 would turn into 65516.
int16_t clamp(int16_t value, int16_t upper) {
  if (value > upper) value = upper;
  if (value < 0) value = 0;
  return value;
}

}  // namespace

extern "C" {

AppSettings appSettings = defaultSettings;

// setSelector() indexes this array with RES2, so the rows have to stay in the order of the
// selector constants.
AdcStruct adcArray[ADC_AMOUNT] = {
    {RES1, true, 2, {2048, 0, 0}, 0, 0, {}, 0},
    {RES2, true, 4, {1024, 2048, 3072}, 0, 0, {}, 0},
};

void AppSettigns_SetButtonSoundDuration(int16_t duration) {
  appSettings.buttonSoundDuration = static_cast<uint16_t>(clamp(duration, 250));
}
void AppSettigns_SetActiveButtonSoundFrequency(int16_t freq) {
  appSettings.activeButtonSoundFrequency = static_cast<uint16_t>(clamp(freq, 1000));
}
void AppSettigns_SetInactiveButtonSoundFrequency(int16_t freq) {
  appSettings.inactiveButtonSoundFrequency = static_cast<uint16_t>(clamp(freq, 1000));
}

uint32_t HAL_GetTick(void) {
  return now;
}

void BUZZER_onForTime(float freq, uint32_t time) {
  beeps.push_back({freq, time});
}

// Code and state are compared as bit masks, so a caller can pass several keys or states joined
// with | and match any one of them.
bool isButtonEvent(ButtonEvent* event, ButtonCode code, ButtonState state) {
  return (event->code & code) != 0 && (event->state & state) != 0;
}

void resetButtonEvent(ButtonEvent* event) {
  event->code = static_cast<ButtonCode>(0);
  event->state = BUTTON_UNPRESSED;
}

// The bit is set even if the character is the same as before, so written() reports writes and not
// changes. A position beyond the display is ignored.
void ZORDISPLAY_writeChar(uint8_t segm, char c) {
  if (segm >= ZORDISPLAY_DIGITAMOUNT) return;
  digits[segm] = c;
  writtenMask = static_cast<uint8_t>(writtenMask | (1U << segm));
}

// Reads one character for each digit without looking for a terminator, so the text must be at
// least as long as the display.
void ZORDISPLAY_writeString(const char* str) {
  for (uint8_t i = 0; i < ZORDISPLAY_DIGITAMOUNT; i++) ZORDISPLAY_writeChar(i, str[i]);
}

void ZORDISPLAY_setDot(uint8_t segm, bool dot) {
  if (segm < ZORDISPLAY_DIGITAMOUNT) dots[segm] = dot;
}

}  // extern "C"

namespace fakes {

void reset() {
  appSettings = defaultSettings;
  for (AdcStruct& adc : adcArray) adc.currentPos = 0;
  for (uint8_t i = 0; i < ZORDISPLAY_DIGITAMOUNT; i++) {
    digits[i] = '8';
    dots[i] = false;
  }
  writtenMask = 0;
  beeps.clear();
  now = 0;
}

std::string shown() {
  std::string text;
  for (uint8_t i = 0; i < ZORDISPLAY_DIGITAMOUNT; i++) {
    // A zero character counts as a blank digit and becomes a space, which keeps the later digits
    // in their places.
    text += digits[i] == '\0' ? ' ' : digits[i];
    if (dots[i]) text += '.';
  }
  return text;
}

uint8_t written() {
  return writtenMask;
}
void clearWritten() {
  writtenMask = 0;
}

std::vector<Beep> takeBeeps() {
  std::vector<Beep> taken;
  // The swap hands the beeps over and leaves the list empty, so each beep is reported once.
  taken.swap(beeps);
  return taken;
}

void setSelector(uint8_t position) {
  adcArray[RES2].currentPos = position;
}
void setTick(uint32_t ms) {
  now = ms;
}
uint32_t tick() {
  return now;
}

}  // namespace fakes
