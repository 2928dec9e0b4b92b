// The settings menu: a list of three items and the editors of the three
// key-click sound settings behind them.
#include "MenuScreen.h"

#include <stddef.h>
#include <stdio.h>

#include "Adc.h"
#include "Buzzer.h"
#include "ZorDisplay.h"

static_assert(offsetof(MenuItem, editSettingFunction) == sizeof(void*),
              "MenuItem: four characters, then the editor");

const MenuItem menuItemArray[MENUSCREEN_ITEMSAMOUNT] = {
    {{'d', 'u', 'r', 'a'}, MenuScreen_Item_SetButtonSoundDuration},
    {{'f', 'r', 'e', '1'}, MenuScreen_Item_SetActiveButtonSoundFrequency},
    {{'f', 'r', 'e', '2'}, MenuScreen_Item_SetInactiveButtonSoundFrequency},
};

namespace {

// Position of RES2 at which the menu stays open, and the point that marks it.
constexpr uint8_t MENUSCREEN_SELECTORPOS = 3;

constexpr ButtonCode MENUSCREEN_BACKKEY = BUTTON_S15;
constexpr ButtonCode MENUSCREEN_FORWARDKEY = BUTTON_S14;
constexpr ButtonCode MENUSCREEN_OPENKEY = BUTTON_S13;

constexpr ButtonCode MENUSCREEN_RAISEKEY = BUTTON_S15;
constexpr ButtonCode MENUSCREEN_LOWERKEY = BUTTON_S14;
constexpr ButtonCode MENUSCREEN_CLOSEKEY = BUTTON_S13;

static_assert(MENUSCREEN_ACTIVEFREQSTEP > 0 && MENUSCREEN_ACTIVEFREQSTEP <= 1000, "a usable tone step");

uint8_t selectorPosition() {
  return *static_cast<const volatile uint8_t*>(&adcArray[RES2].currentPos);
}

void beep(uint16_t frequency) {
  BUZZER_onForTime(static_cast<float>(frequency), appSettings.buttonSoundDuration);
}

// The shape shared by the three editors. The setting and the tone are read
// through references, so that the draw and the beep see the value that the
// setter has just stored (a beep at the new tone, for the new duration).
bool editSetting(ButtonEvent* buttonEvent, const uint16_t& setting, int16_t step, void (*setter)(int16_t),
                 const uint16_t& tone) {
  if (isButtonEvent(buttonEvent, MENUSCREEN_CLOSEKEY, BUTTON_PRESSING)) {
    beep(tone);
    resetButtonEvent(buttonEvent);
    return false;
  }
  if (isButtonEvent(buttonEvent, MENUSCREEN_RAISEKEY, BUTTON_PRESSING)) {
    setter(static_cast<int16_t>(setting + step));
    beep(tone);
    resetButtonEvent(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, MENUSCREEN_LOWERKEY, BUTTON_PRESSING)) {
    // Below zero arrives at the setter as a negative number, which it stores as 0.
    setter(static_cast<int16_t>(setting - step));
    beep(tone);
    resetButtonEvent(buttonEvent);
  }
  char buffer[6] = {};
  snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(setting));
  ZORDISPLAY_writeString(buffer);
  return true;
}

// The list: one item back, one forward, open, or a key without a function here.
void handleListKeys(ButtonEvent* buttonEvent, uint8_t& menuItemIndex, bool& isMenuItemSelected) {
  constexpr ButtonCode ignoreButtonCodes = static_cast<ButtonCode>(static_cast<uint16_t>(
      ~static_cast<uint16_t>(MENUSCREEN_BACKKEY | MENUSCREEN_FORWARDKEY | MENUSCREEN_OPENKEY)));

  if (isButtonEvent(buttonEvent, MENUSCREEN_BACKKEY, BUTTON_PRESSING)) {
    menuItemIndex =
        static_cast<uint8_t>((menuItemIndex + MENUSCREEN_ITEMSAMOUNT - 1) % MENUSCREEN_ITEMSAMOUNT);
    beep(appSettings.activeButtonSoundFrequency);
    resetButtonEvent(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, MENUSCREEN_FORWARDKEY, BUTTON_PRESSING)) {
    menuItemIndex = static_cast<uint8_t>((menuItemIndex + 1) % MENUSCREEN_ITEMSAMOUNT);
    beep(appSettings.activeButtonSoundFrequency);
    resetButtonEvent(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, MENUSCREEN_OPENKEY, BUTTON_PRESSING)) {
    isMenuItemSelected = true;
    beep(appSettings.activeButtonSoundFrequency);
    resetButtonEvent(buttonEvent);
  }
  if (isButtonEvent(buttonEvent, ignoreButtonCodes, BUTTON_PRESSING)) {
    beep(appSettings.inactiveButtonSoundFrequency);
    resetButtonEvent(buttonEvent);
  }
}

}  // namespace

Screen MenuScreen(Screen prevScreen, ButtonEvent* buttonEvent) {
  static uint8_t menuItemIndex = 0;
  static bool isMenuItemSelected = false;

  if (prevScreen != MENU_SCREEN) {
    // The key event pending at entry belongs to the calculator: drop it.
    resetButtonEvent(buttonEvent);
    ZORDISPLAY_setDot(MENUSCREEN_SELECTORPOS, true);
    menuItemIndex = 0;
    isMenuItemSelected = false;
  }

  if (selectorPosition() != MENUSCREEN_SELECTORPOS) {
    // An open editor is left as it is: every step it made is already stored.
    ZORDISPLAY_setDot(MENUSCREEN_SELECTORPOS, false);
    return CALC_SCREEN;
  }

  if (isMenuItemSelected) {
    isMenuItemSelected = menuItemArray[menuItemIndex].editSettingFunction(buttonEvent);
    return MENU_SCREEN;
  }

  handleListKeys(buttonEvent, menuItemIndex, isMenuItemSelected);
  ZORDISPLAY_writeString(menuItemArray[menuItemIndex].name);
  return MENU_SCREEN;
}

bool MenuScreen_Item_SetButtonSoundDuration(ButtonEvent* buttonEvent) {
  return editSetting(buttonEvent, appSettings.buttonSoundDuration, MENUSCREEN_DURATIONSTEP,
                     AppSettigns_SetButtonSoundDuration, appSettings.activeButtonSoundFrequency);
}

bool MenuScreen_Item_SetActiveButtonSoundFrequency(ButtonEvent* buttonEvent) {
  return editSetting(buttonEvent, appSettings.activeButtonSoundFrequency, MENUSCREEN_ACTIVEFREQSTEP,
                     AppSettigns_SetActiveButtonSoundFrequency, appSettings.activeButtonSoundFrequency);
}

bool MenuScreen_Item_SetInactiveButtonSoundFrequency(ButtonEvent* buttonEvent) {
  return editSetting(buttonEvent, appSettings.inactiveButtonSoundFrequency, MENUSCREEN_INACTIVEFREQSTEP,
                     AppSettigns_SetInactiveButtonSoundFrequency, appSettings.inactiveButtonSoundFrequency);
}
