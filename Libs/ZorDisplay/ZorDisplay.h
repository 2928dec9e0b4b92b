// Seven-segment display driver: an image of the four digits in RAM,
// multiplexed onto the display one digit per service tick.
#ifndef ZORDISPLAY_H
#define ZORDISPLAY_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZORDISPLAY_DIGITAMOUNT 4

extern uint8_t displayMemory[ZORDISPLAY_DIGITAMOUNT];  // by digit-select number
extern uint8_t dotMemory;                              // bit k: digit-select number k

void ZORDISPLAY_writeString(const char* str);
void ZORDISPLAY_writeChar(uint8_t segm, char c);
void ZORDISPLAY_writeSegmCode(uint8_t segm, uint8_t segmCode);
void ZORDISPLAY_setDot(uint8_t segm, bool dot);
void ZORDISPLAY_updateDisplay(void);
void ZORDISPLAY_sendDataToSegm(uint8_t segmNumber, uint8_t data);

#ifdef __cplusplus
}
#endif

#endif  // ZORDISPLAY_H
