// The greeting: scrolls "hello" across the display once after power-up.
#ifndef HELLOSCREEN_H
#define HELLOSCREEN_H

#include "main.h"

#ifdef __cplusplus
extern "C" {
#endif

Screen HelloScreen(Screen prevScreen);

#ifdef __cplusplus
}
#endif

#endif  // HELLOSCREEN_H
