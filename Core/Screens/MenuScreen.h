// The settings menu: three items, each with an editor for one sound setting.
#ifndef MENUSCREEN_H
#define MENUSCREEN_H

#include <stdbool.h>

#include "ButtonDispatcher.h"
#include "main.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MENUSCREEN_ITEMSAMOUNT 3

// Step of the active-tone editor in Hz; a build of the module may set its own.
#ifndef MENUSCREEN_ACTIVEFREQSTEP
#define MENUSCREEN_ACTIVEFREQSTEP 100
#endif
#define MENUSCREEN_DURATIONSTEP 25
#define MENUSCREEN_INACTIVEFREQSTEP 50

typedef struct {
  char name[4];  // shown as is: no terminator
  bool (*editSettingFunction)(ButtonEvent* buttonEvent);
} MenuItem;

extern const MenuItem menuItemArray[MENUSCREEN_ITEMSAMOUNT];

Screen MenuScreen(Screen prevScreen, ButtonEvent* buttonEvent);
bool MenuScreen_Item_SetButtonSoundDuration(ButtonEvent* buttonEvent);
bool MenuScreen_Item_SetActiveButtonSoundFrequency(ButtonEvent* buttonEvent);
bool MenuScreen_Item_SetInactiveButtonSoundFrequency(ButtonEvent* buttonEvent);

#ifdef __cplusplus
}
#endif

#endif  // MENUSCREEN_H
